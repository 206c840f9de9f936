# Writes the embedded internal-pipeline tables from the code objects under
# SOURCE_DIR and COMPILED_DIR (one folder per chip group, files named after
# their slot; a file under SOURCE_DIR wins) into OUTPUT. A slot the compile
# step could not build has <slot>.refused (or its group all.refused) under
# COMPILED_DIR instead: one line saying why, kept in the empty record. Run
# with cmake -P.
set(graphics_groups G1 G2 G3 G4 G5 G6 G7 G8)
set(compute_groups C1 C2 C3 C4 C5 C6 C7 C8 C9)
set(graphics_records 92)
set(compute_records 101)

set(arrays "")
set(tables "")

function(emit_group group records table_var)
  set(entries "")
  math(EXPR last "${records} - 1")
  foreach(slot RANGE ${last})
    set(file "${SOURCE_DIR}/${group}/${slot}.elf")
    if(NOT EXISTS "${file}")
      set(file "${COMPILED_DIR}/${group}/${slot}.elf")
    endif()
    set(refused "${COMPILED_DIR}/${group}/${slot}.refused")
    if(NOT EXISTS "${refused}")
      set(refused "${COMPILED_DIR}/${group}/all.refused")
    endif()
    if(EXISTS "${file}")
      file(READ "${file}" hex HEX)
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
      file(SIZE "${file}" size)
      string(APPEND arrays "alignas(8) const unsigned char k${group}_${slot}[] = {${bytes}};\n")
      string(APPEND entries "    {k${group}_${slot}, ${size}},\n")
    elseif(COMPILED_DIR AND EXISTS "${refused}")
      file(STRINGS "${refused}" reason LIMIT_COUNT 1)
      string(REPLACE "\\" "\\\\" reason "${reason}")
      string(REPLACE "\"" "\\\"" reason "${reason}")
      string(APPEND entries "    {nullptr, 0, \"${reason}\"},\n")
    else()
      string(APPEND entries "    {nullptr, 0},\n")
    endif()
  endforeach()
  set(arrays "${arrays}" PARENT_SCOPE)
  set(${table_var} "${entries}" PARENT_SCOPE)
endfunction()

set(graphics_body "")
foreach(group ${graphics_groups})
  emit_group(${group} ${graphics_records} entries)
  string(APPEND graphics_body "  {\n${entries}  },\n")
endforeach()
set(compute_body "")
foreach(group ${compute_groups})
  emit_group(${group} ${compute_records} entries)
  string(APPEND compute_body "  {\n${entries}  },\n")
endforeach()

set(text "// Generated from the embedded code objects of each chip group; do not edit.
#include \"gfxip/EmbeddedPipelines.h\"

namespace GfxIp {

namespace {
${arrays}} // namespace

const EmbeddedCodeObject kEmbeddedGraphics[EmbeddedGraphicsGroups][GraphicsPipelineCount] = {
${graphics_body}};

const EmbeddedCodeObject kEmbeddedCompute[EmbeddedComputeGroups][EmbeddedComputeRecords] = {
${compute_body}};

} // namespace GfxIp
")
# Only a changed table is written, so an unchanged folder rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
