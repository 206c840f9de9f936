#pragma once
#include "SCInterfaceDescriptors.h"
#include "support/ArenaVector.h"
#include "session/ShaderOutput.h"

#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class SCBlock;
class SCOperand;

// The bit number of a power of two; 32 for anything else.
uint32_t Log2OfPowerOfTwo(uint32_t n);

// What the layout reads of the stage descriptor and the target, gathered by
// the translator before the layout runs.
struct SCInterfaceLayoutInput {
    enum LaunchFlags : uint32_t {
        ImmediateSupport = 0x1,
        SrdTableSupport = 0x2,
        ImmediateSupportExt = 0x4,
        SrdTableSupportExt = 0x8,
        IndirectResource = 0x10,
        IndirectIntResource = 0x20,
        IndirectUav = 0x40,
        ExternalInterface = 0x80,
        SevenDwordImageSRD = 0x100,
        ExternalLogicalBinding = 0x400,
        UserDataDwordPtr = 0x1000,
    };

    uint32_t launchFlags = ImmediateSupport | SrdTableSupport;
    uint32_t stage = 0;
    // User-data registers of the stage and the first scalar register holding them.
    uint32_t userDataRegisters = 16;
    uint32_t firstUserDataRegister = 0;
    // Bytes that extend the register budget of the fitting step.
    uint32_t extraRegisterBytes = 0;
    uint32_t userElementCapacity = 16;
    uint32_t extElementCapacity = 0;
    // Registers the compute stage keeps ahead of the interface, and its fixed elements.
    uint32_t reservedRegisters = 0;
    const SCUserDataElement* fixedElements = nullptr;
    uint32_t fixedElementCount = 0;
    // Driver-given lists (externalInterface / externalLogicalBinding).
    const SCUserDataElement* userElements = nullptr;
    uint32_t userElementCount = 0;
    const SCUserDataElement* extElements = nullptr;
    uint32_t extElementCount = 0;
    bool logicalBinding = false;
    bool hasEsGsLdsSizeElement = false;
    bool needsIndexBufferBase = false;
    bool newestStagePathIndexes = false;
    // The translation builds blocks in program order: value instructions go
    // to the end of the entry block instead of its front.
    bool inOrderBuild = false;
    // High half of 32-bit table addresses.
    uint32_t tableAddressHigh = 0;
};

// The interface entries of one stage, by interface kind (0-20), and their
// layout in user-data registers, tables and extended table 1.
class SCInterfaceTable {
public:
    static constexpr uint32_t kKindCount = 21;
    static constexpr uint32_t kNoRun = 0xFFFFFFFFu;
    static constexpr int32_t kErrorLayout = 30;

    SCInterfaceTable(MachineSession& compiler, const SCInterfaceLayoutInput& input);

    SCInterfaceKindDescriptor* GetKindDescriptor(uint32_t kind);
    SCInterfaceKindDescriptor* Kind(uint32_t kind) const { return kind < kKindCount ? kinds_[kind] : nullptr; }
    SCInterfaceIdDescriptor* FindEntry(uint32_t kind, uint32_t id) const;
    SCInterfaceOffsetDescriptor* FindOffsetEntry(uint32_t kind, uint32_t id, uint32_t offset) const;

    uint32_t EntryDwords(uint32_t kind) const;
    uint32_t PointerRegisters(uint32_t kind) const;
    static uint32_t DirectElementKind(uint32_t kind);
    static uint32_t TableElementKind(uint32_t kind);
    static uint32_t IndirectElementKind(uint32_t kind);
    static uint32_t InterfaceKindOfDriverKind(uint32_t driverKind);
    static uint32_t CompilerKindOfDriverKind(uint32_t driverKind);
    static uint32_t DriverKindOfCompilerKind(uint32_t compilerKind);

    using RegisterMap = ArenaVector<uint8_t>;
    RegisterMap* NewRegisterMap();
    uint32_t FindFreeRun(RegisterMap& map, uint32_t count, uint32_t limit, bool mark) const;
    bool CountKindPlacement(uint32_t kind, RegisterMap& map, uint32_t limit, int32_t& needed, int32_t& elements,
                            uint32_t registers);
    void CountKindEntries(SCInterfaceKindDescriptor* d, RegisterMap& map, uint32_t limit, int32_t& needed,
                          int32_t& elements);

    // The steps of the compiler's own layout, in the order the translator runs them.
    void ReserveFixedRegisters(uint32_t& highest, int32_t& elements, int32_t& count, RegisterMap& map);
    void AssignUserDataRegisters(RegisterMap& map, uint32_t limit, int32_t& needed, int32_t& elements);
    void CheckDirectSupport(int32_t& needed);
    void FitEntriesIntoUserData(int32_t& needed, int32_t& elements);
    void AssignUserElementKinds(bool extendedAvailable);
    uint32_t AssignTablePointers(RegisterMap& map, uint32_t cursor, int32_t& elements);
    void AssignEntryRegisters(RegisterMap& map, uint32_t limit, int32_t& elements);
    void SpillToExtendedTable();
    // All of the above, from a fresh register map whose first `takenSlots`
    // registers the driver already fills.
    void LayOut(uint32_t takenSlots = 0);

    // Driver-given layout.
    void PlaceFixedElement(const SCUserDataElement& element);
    void PrepareStageEntries();

    void AssignNextUserRegister(SCInst* inst);

    // Instructions that read interface entries.
    static constexpr int32_t kErrorMissingEntry = 40;
    static constexpr uint32_t kUserDataValue = 297;
    static constexpr uint32_t kLoadByAddress = 426;
    static constexpr uint32_t kLoadByDescriptor = 371;
    void CheckEntryPresent(const void* entry);
    SCInst* EmitUserDataValue(SCInterfaceBase* entry, uint32_t value, SCBlock* block);
    SCInst* WidenPointer(SCInst* inst);
    SCOperand* LoadPointerEntry(uint32_t id, SCInst* after, SCBlock* block);
    SCInst* EmitEntryLoad(SCInterfaceBase* entry, SCBlock* block);
    SCInst* EmitEntryLoadUnwidened(SCInterfaceBase* entry, SCBlock* block);
    SCInst* EmitEntryValue(SCInterfaceKindDescriptor* kind, uint32_t id, uint32_t perTable, uint32_t count,
                           SCBlock* block, SCInst* after);
    SCInst* EmitIndexedEntryValue(SCInterfaceKindDescriptor* kind, SCOperand* index, uint32_t constantOffset,
                                  uint32_t size, uint32_t perTable, uint32_t count, SCBlock* block, SCInst* after);
    SCInst* EmitTableLoad(uint32_t dwordOffset, SCBlock* block, bool reuse);
    // The value instruction to use in a block: itself in the main function,
    // else a copy in the entry block of the block's own function.
    SCInst* RematerializeInFunction(SCBlock* block, SCInst* inst);
    void ResolveEntryKinds(uint32_t& highest, bool strictFlag, SCBlock* block);
    // Elements placed in extended tables, as the driver's second list receives them.
    ArenaVector<SCUserDataElement>& ExtendedElements();

    MachineSession* owner;
    uint8_t strict = 0;
    uint32_t userRegCursor = 0;
    // Highest user-data register in use plus one, as the hardware record states it.
    uint32_t userSgprCount = 0;

private:
    SCInst* NewLoad(SCOperand* address, uint32_t bytes, uint32_t byteOffset);
    SCInst* NewLoadAt(SCOperand* address, uint32_t bytes, SCOperand* offset, bool descriptor);
    SCInst* NewScalarOp(uint32_t opcode, SCOperand* a, SCOperand* b, uint32_t immB, int size = 4);
    SCInst* Place(SCInst* inst, SCInst* after, SCBlock* block);
    // Where code that follows `at` goes: behind the last of the header
    // pseudos that open its block when `at` is one of them (a user-data
    // definition), so that run stays whole for what is later put after it.
    static SCInst* BehindHeaderPseudos(SCInst* at);
    // The definition an entry in user data is read through: its widening
    // when it is a one-dword pointer, its own definition otherwise.
    static SCInst* AddressInst(const SCInterfaceBase* entry);
    SCInst* LoadFromParent(SCInterfaceBase* entry, uint32_t bytes, SCInst* after, SCBlock* block);
    void AppendElement(uint32_t compilerKind, uint32_t data, const SCInterfaceBase& entry, uint32_t count);
    bool Flag(uint32_t bit) const { return (input_.launchFlags & bit) != 0; }
    bool ImmediatesAllowed(bool extendedAvailable) const;
    bool TablesAllowed() const;
    void CountEntry(SCInterfaceBase* entry, uint32_t dwords, RegisterMap& map, uint32_t limit, int32_t& needed,
                    int32_t& elements);
    void FixedKindPlacement(uint32_t kind, uint32_t elementKind, uint32_t registers, RegisterMap& map, uint32_t limit,
                            int32_t& needed, int32_t& elements);
    bool IsSinglePieceConstantBuffer(const SCInterfaceIdDescriptor* entry) const;
    [[noreturn]] void Fail();

    SCInterfaceKindDescriptor* kinds_[kKindCount] = {};
    ArenaVector<SCUserDataElement>* extElementsOut_ = nullptr;
    SCInterfaceLayoutInput input_;
};

} // namespace sc
