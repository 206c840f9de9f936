# The compile bridge's sources, named once: the API core builds them and so
# does the internal-shader tool (driver/shaders), which cannot link the API
# core because that library carries the tables the tool makes.
set(VALTOR_BRIDGE_SOURCES
  CodeObjectWriter.cpp
  CompileContext.cpp
  CompilerPool.cpp
  ComputePipelineBuild.cpp
  ComputeStageBuild.cpp
  GraphicsPipelineBuild.cpp
  PsStageBuild.cpp
  StagePlacement.cpp
  ShaderListing.cpp
  StageProgram.cpp
  VertexExportWords.cpp
  VsStageBuild.cpp
  IlPrescan.cpp
  IlShader.cpp)
list(TRANSFORM VALTOR_BRIDGE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
