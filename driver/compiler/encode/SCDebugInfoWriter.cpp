#include "SCDebugInfoWriter.h"

#include "support/Arena.h"

namespace sc {

SCDebugInfoWriter::~SCDebugInfoWriter() {
    Arena::Delete(elf_);
    Arena::Delete(lines_);
}

void SCDebugInfoWriter::Begin() {
    Arena::Delete(lines_);
    lines_ = arena_.New<DWARFDebugLine>(arena_);
    lines_->BeginTable();
    // The line program's line register starts at 1: counted from 0, every
    // row would land one line below the position it records.
    lastLine_ = 1;
    lastAddress_ = 0;
}

void SCDebugInfoWriter::AddLineRow(int64_t line, uint64_t address) {
    lines_->EncodeAdvance(line - lastLine_, address - lastAddress_);
    lastLine_ = line;
    lastAddress_ = address;
}

const StreamBuffer& SCDebugInfoWriter::Finish(uint64_t codeEnd) {
    lines_->EncodeAdvance(DWARFDebugLine::kEndSequence, codeEnd - lastAddress_);
    lines_->PatchLengths();
    elf_ = arena_.New<SCDebugElfWriter>(arena_);
    elf_->WriteElfHeader();
    elf_->WriteStubCompileUnit();
    StreamBuffer& line = *elf_->AddSection(".debug_line", SCDebugElfWriter::kTypeProgBits)->data;
    line.WriteBytes(lines_->GetStream().Bytes(), lines_->GetStream().Size());
    elf_->WriteSectionNameTable();
    elf_->Finalize();
    return elf_->Output();
}

} // namespace sc
