#pragma once

#include "RegisterTypeTable.h"
#include "core/ArenaVector.h"

#include <cstdint>

class Compiler;
class IRInst;

// One register of the front-end program, named by register type and number:
// its identity, its defining instructions and its uses. The register class
// of its type (register-type table) says what kind of register it is.
class VRegInfo {
public:
    VRegInfo(int32_t number, int32_t type, int32_t keyExtra, Compiler* compiler);
    virtual ~VRegInfo() = default;

    virtual int32_t GetRegNumber() const { return regNum_; }
    bool IsInterpolator() const { return class_ == RegisterClass::kInterpolator; }
    bool IsExport() const { return class_ == RegisterClass::kExportValue; }
    bool IsFixedValue() const { return class_ == RegisterClass::kFixedValue || class_ == RegisterClass::kVertexRegister; }
    bool IsTemp() const;
    bool IsAddrIndexed() const { return class_ == RegisterClass::kAddrIndexedSet; }
    bool IsLoopIndexed() const;
    bool IsResource() const { return class_ == RegisterClass::kResource; }
    virtual int32_t GetIndexBase() const { return 0; }

    int32_t RegType() const { return regType_; }
    int32_t RegNum() const { return regNum_; }
    int32_t KeyExtra() const { return keyExtra_; }
    RegisterClass Class() const { return class_; }

    // Definitions in the order they were added; the last is the current one.
    void PushDefinition(IRInst* inst) { definitions_.PushBack(inst); }
    IRInst* CurrentDefinition() const
    {
        return definitions_.Empty() ? nullptr : definitions_.At(definitions_.Size() - 1);
    }
    uint32_t DefinitionCount() const { return definitions_.Size(); }
    IRInst* FirstDef() const { return definitions_.Empty() ? nullptr : definitions_.At(0); }
    void AddUse(IRInst* inst) { uses_.PushBack(inst); }
    void RemoveUse(IRInst* inst);
    uint32_t UseCount() const { return uses_.Size(); }

private:
    int32_t regType_;
    int32_t regNum_;
    int32_t keyExtra_;
    RegisterClass class_;
    ArenaVector<IRInst*> definitions_;
    ArenaVector<IRInst*> uses_;
};
