#pragma once
#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class SCInst;
class SCOperand;

// A wait-state tracker: the hardware does not interlock some producer and
// consumer pairs, so a write recorded here keeps its registers pending for
// `window` instruction slots, and a reader (or writer) asks how many wait
// states it still owes. The ring has one register list per slot; the
// emitter's clock empties the current slot and moves on. Each subclass
// tracks one operand kind; the base answers nothing and records nothing.
class SCDataHazard {
public:
    static constexpr uint32_t kSlots = 8;

    SCDataHazard(Arena* arena, uint32_t kind, uint8_t window);
    virtual ~SCDataHazard() = default;
    SCDataHazard(const SCDataHazard&) = delete;
    SCDataHazard& operator=(const SCDataHazard&) = delete;

    // Raises waits to what the registers read through source slot k owe.
    virtual void AddWaitStates(const SCInst&, uint32_t, int&) const {}
    // The same for the tracker's implicit register.
    virtual void AddWaitStatesForImplicitRead(int&) const {}
    virtual void NoteImplicitWrite() {}
    // Raises waits to what the registers of an operand about to be written owe.
    virtual void AddWaitStatesForWrite(const SCOperand*, int&) const {}
    virtual void NoteWrite(const SCOperand*) {}
    virtual void NoteExpandedWrite() {}

    void NoteRegister(uint8_t reg);
    // Adds what another tracker (a predecessor's, at block entry) still has pending.
    void Merge(const SCDataHazard& other);
    // One instruction slot passed.
    void Advance();
    // Nothing pending, as when made; the slot lists keep their room.
    void Clear();

    uint8_t Window() const { return window_; }
    uint32_t Kind() const { return kind_; }
    bool CurrentSlotEmpty() const { return IsEmpty(ring_[current_]); }
    // Wait states until nothing recorded is pending any more.
    uint32_t PendingSlots() const;

protected:
    // The operations the subclasses offer, on the tracker's operand kind.
    void AskRead(const SCInst& inst, uint32_t k, int& waits) const;
    void AskWrite(const SCOperand* op, int& waits) const;
    void Record(const SCOperand* op);
    int Owed(uint32_t first, uint32_t count) const;

private:
    using Slot = ArenaVector<uint8_t>;
    static bool IsEmpty(const Slot* slot) { return slot == nullptr || slot->Empty(); }
    Slot& SlotAt(uint32_t i);

    Arena* arena_;
    Slot* ring_[kSlots] = {};
    uint32_t kind_;
    uint8_t window_;
    uint8_t current_ = 0;
};

// Scalar registers (operand kind 2).
class SCDataHazardScalar : public SCDataHazard {
public:
    SCDataHazardScalar(Arena* arena, uint8_t window);
    void AddWaitStates(const SCInst& inst, uint32_t k, int& waits) const override { AskRead(inst, k, waits); }
    void NoteWrite(const SCOperand* op) override { Record(op); }
};

// Vector registers (operand kind 1).
class SCDataHazardVector : public SCDataHazard {
public:
    SCDataHazardVector(Arena* arena, uint8_t window);
    void AddWaitStates(const SCInst& inst, uint32_t k, int& waits) const override { AskRead(inst, k, waits); }
    void AddWaitStatesForWrite(const SCOperand* op, int& waits) const override { AskWrite(op, waits); }
    void NoteWrite(const SCOperand* op) override { Record(op); }
};

// M0 (operand kind 3); the assembler's own moves to M0 are recorded too.
class SCDataHazardM0 : public SCDataHazard {
public:
    SCDataHazardM0(Arena* arena, uint8_t window);
    void AddWaitStates(const SCInst& inst, uint32_t k, int& waits) const override { AskRead(inst, k, waits); }
    void NoteWrite(const SCOperand* op) override { Record(op); }
    void NoteExpandedWrite() override { NoteRegister(0); }
};

// VCC (operand kind 5), written explicitly or implicitly.
class SCDataHazardVcc : public SCDataHazard {
public:
    SCDataHazardVcc(Arena* arena, uint8_t window);
    void AddWaitStates(const SCInst& inst, uint32_t k, int& waits) const override { AskRead(inst, k, waits); }
    void NoteImplicitWrite() override { NoteRegister(0); }
    void NoteWrite(const SCOperand* op) override { Record(op); }
};

// EXEC (operand kind 4), read implicitly by every vector instruction.
class SCDataHazardExec : public SCDataHazard {
public:
    SCDataHazardExec(Arena* arena, uint8_t window);
    void AddWaitStatesForImplicitRead(int& waits) const override {
        const int owed = Owed(0, 1);
        if (owed > waits) waits = owed;
    }
    void AddWaitStatesForWrite(const SCOperand* op, int& waits) const override { AskWrite(op, waits); }
    void NoteWrite(const SCOperand* op) override { Record(op); }
};

// Hardware registers (operand kind 8): reads and writes after a
// hardware-register write wait for it, so the writes are recorded too.
class SCDataHazardHardware : public SCDataHazard {
public:
    SCDataHazardHardware(Arena* arena, uint8_t window);
    void AddWaitStates(const SCInst& inst, uint32_t k, int& waits) const override { AskRead(inst, k, waits); }
    void AddWaitStatesForWrite(const SCOperand* op, int& waits) const override { AskWrite(op, waits); }
    void NoteWrite(const SCOperand* op) override { Record(op); }
};

} // namespace sc
