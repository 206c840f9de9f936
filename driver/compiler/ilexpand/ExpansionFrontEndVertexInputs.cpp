// A vertex shader's input declarations on the front-end path. The direct
// path fetches every declared attribute where it is declared, read or not,
// so each one's registers follow from the declarations' order; the graph
// keeps only the loads the program reads, so the order is recorded here
// for the translator to fetch them as the direct path does.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

// The ids arrive in registers of their own; they are no fetched
// attributes.
constexpr uint32_t kUsageOfVertexId = 10;
constexpr uint32_t kUsageOfInstanceId = 11;

} // namespace

void ExpansionInfo::NoteFrontEndVertexInput(int32_t number, uint32_t usage) {
    if (usage == kUsageOfVertexId || usage == kUsageOfInstanceId) return;
    StageDeclarations& decl = cfg_->Declarations();
    // The input table holds as many attributes as the hardware passes, as
    // on the direct path.
    if (decl.vertexAttributeCount >= StageDeclarations::kVertexAttributeLimit)
        compiler_->Fail(CompileSession::kErrorUnsupportedConstruct, static_cast<int32_t>(decl.vertexAttributeCount));
    decl.vertexAttributes[decl.vertexAttributeCount++] = number;
}

} // namespace sc
