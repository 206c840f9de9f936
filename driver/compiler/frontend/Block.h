#pragma once

#include "DListNode.h"
#include "core/ArenaVector.h"

#include <cstdint>

class CFG;
class Compiler;
class IRInst;

// A block of the front-end graph. Its kind says which structured construct
// of the IL it stands for; its instruction list always begins with an entry
// marker and ends with an exit marker.
class Block : public DListNode {
public:
    enum class Kind : uint8_t {
        kSimple,
        kEntry,
        kExit,
        kAny,
        kMirror,
        kIfHeader,
        kIfHeaderStatic,
        kIfFooter,
        kIfFooterStatic,
        kLoopHeader,
        kLoopFooter,
        kPostLoopFooter,
        kBreak,
        kContinue,
        kJumpTableHeader,
        kJumpTableFooter,
        kSyncBarrier,
        kCall,
        kSubrEntry,
        kSubrExit,
        kInlineFuncEnd,
    };

    static Block* Create(Kind kind, CFG* cfg, Compiler* compiler);
    Block(Kind kind, CFG* cfg, Compiler* compiler);

    Kind GetKind() const { return kind_; }
    const char* KindName() const;
    bool IsEntry() const { return kind_ == Kind::kEntry; }
    bool IsExit() const { return kind_ == Kind::kExit; }
    bool IsIfHeader() const { return kind_ == Kind::kIfHeader || kind_ == Kind::kIfHeaderStatic; }
    bool IsIfFooter() const { return kind_ == Kind::kIfFooter || kind_ == Kind::kIfFooterStatic; }
    bool IsStatic() const { return kind_ == Kind::kIfHeaderStatic || kind_ == Kind::kIfFooterStatic; }
    bool IsLoopHeader() const { return kind_ == Kind::kLoopHeader; }
    bool IsLoopFooter() const { return kind_ == Kind::kLoopFooter; }
    bool IsBreak() const { return kind_ == Kind::kBreak; }
    bool IsContinue() const { return kind_ == Kind::kContinue; }
    bool IsRepeat() const { return repeat_; }
    void SetRepeat(bool on) { repeat_ = on; }

    // Instructions between the markers.
    IRInst* EntryMarker() const { return entry_; }
    IRInst* ExitMarker() const { return exit_; }
    IRInst* FirstInstruction() const;
    IRInst* LastInstruction() const;
    // Appends in front of the exit marker.
    void Append(IRInst* inst);
    void InsertInstAfter(IRInst* position, IRInst* inst);
    uint32_t InstructionCount() const;

    void AddSuccessor(Block* block);
    uint32_t PredecessorCount() const { return predecessors_.Size(); }
    uint32_t SuccessorCount() const { return successors_.Size(); }
    Block* Predecessor(uint32_t i) const { return predecessors_.At(i); }
    Block* Successor(uint32_t i) const { return successors_.At(i); }

    int32_t Id() const { return id_; }
    CFG* Cfg() const { return cfg_; }
    Compiler* GetCompiler() const { return compiler_; }
    int32_t Visit() const { return visit_; }
    void SetVisit(int32_t mark) { visit_ = mark; }

private:
    Kind kind_;
    bool repeat_ = false;
    uint32_t flags_ = 0;
    Compiler* compiler_;
    CFG* cfg_;
    int32_t id_;
    int32_t visit_ = 0;
    IRInst* entry_;
    IRInst* exit_;
    ArenaVector<Block*> predecessors_;
    ArenaVector<Block*> successors_;
};
