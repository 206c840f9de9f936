// The draw and dispatch bodies of the universal command buffer. Each body is
// specialised for what stays fixed between pipeline binds (one view or
// several, the developer callback, indices fetched by the shader), so a
// recorded draw tests none of it.
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/Platform.h"
#include "core/Pm4Packet.h"
#include "newest/DrawTime.h"
#include "newest/GraphicsPipeline.h"
#include "newest/UniversalCmdBuffer.h"
#include "newest/UserDataValidators.h"

namespace Ardo4 {

namespace {

using ::Platform::ShRegBase;
using ::Platform::Type3Header;

constexpr uint32_t OpDrawIndex2 = 0x27;
constexpr uint32_t OpDrawIndexOffset2 = 0x35;
constexpr uint32_t OpDrawIndexAuto = 0x2D;
constexpr uint32_t OpSetBase = 0x11;
constexpr uint32_t OpDispatchDirect = 0x15;
constexpr uint32_t OpDispatchIndirect = 0x16;
constexpr uint32_t OpEventWrite = 0x46;
constexpr uint32_t OpIncrementDeCounter = 0x85;
constexpr uint32_t OpSetShReg = 0x76;
constexpr uint32_t EventDrawDone = 0x35;
constexpr uint32_t CeSyncIndirectBase = 1u << 7;
// Draw and DrawIndirect raise this in drawDirty_ after their packets are committed; the indexed
// bodies do not.
constexpr uint32_t DrawDirtyIndexTypeClobbered = 0x8;
// ReportDraw subtracts one of these three bases to turn a register number into an index within the
// stage's user data.
constexpr uint32_t RegHsUserData0 = 0x2D0C;
constexpr uint32_t RegGsUserData0 = 0x2CCC;
constexpr uint32_t RegVsUserData0 = 0x2C4C;
constexpr uint32_t RegComputeStart = 0x2E04;
// Auto-index indexed indirect draws need this microcode.
constexpr uint32_t MinAutoIndexIndirectMicrocode = 35;

// The predicate is 0 or 1 and goes into bit 0 of the header. The instance count is not part of
// this packet; it reaches ValidateDraw through DrawInfo.
uint32_t* WriteAutoDraw(uint32_t count, uint32_t predicate, uint32_t* w) {
    w[0] = Type3Header(OpDrawIndexAuto, 2) | predicate;
    w[1] = count;
    w[2] = 2;
    return w + 3;
}

// Sets the address that the offset in a following indirect packet counts from, so it must come
// before that packet. The bodies pass shader type 0 for draws and 1 for dispatches.
uint32_t* WriteSetBase(uint64_t address, uint32_t shaderType, uint32_t* w) {
    w[0] = Type3Header(OpSetBase, 3, shaderType);
    w[1] = 1;
    w[2] = static_cast<uint32_t>(address);
    w[3] = static_cast<uint32_t>(address >> 32);
    return w + 4;
}

uint32_t* WriteEvent(uint32_t event, uint32_t* w) {
    w[0] = Type3Header(OpEventWrite, 1);
    w[1] = event;
    return w + 2;
}

} // namespace

// The recording bodies share one order: report to the developer callback, reserve, validate state,
// write the packets, let Finish add its steps, commit. Validation has to come before the draw or
// dispatch packet, because that packet runs with the registers written ahead of it. The report is
// made before the body opens its reservation.
struct DrawTime::Bodies {
    static UniversalCmdBuffer& Self(::Platform::CmdBuffer* b) { return *static_cast<UniversalCmdBuffer*>(b); }
    // The bit goes into the draw and dispatch packets only. Register writes, base addresses and
    // the steps of Finish are recorded without it, so they take effect even when the draw is
    // skipped.
    static uint32_t Predicate(const UniversalCmdBuffer& cb) { return cb.predicateEnable_ ? 1u : 0u; }

    // Steps after the draw packets: the callback's event, the count the
    // draw engine owes the constant engine.
    template <bool Callback> static uint32_t* Finish(UniversalCmdBuffer& cb, uint32_t* w) {
        if (Callback) {
            w = WriteEvent(EventDrawDone, w);
        }
        // Held by reference so that clearing the flag below sticks. Each raised flag pays for one
        // increment, and since Finish runs once after all views, a draw of several views still
        // counts once.
        uint32_t& ceSync = cb.ceTables_.Sync().ceSyncFlags;
        if ((ceSync & CeSyncIncrementDe) != 0) {
            w[0] = Type3Header(OpIncrementDeCounter, 1);
            w[1] = 0;
            w += 2;
            ceSync &= ~CeSyncIncrementDe;
        }
        return w;
    }

    // The draw packets once, or once per enabled view after its view index.
    template <bool MultiView, typename Packets>
    static uint32_t* Repeat(UniversalCmdBuffer& cb, uint32_t* w, const Packets& packets) {
        if (!MultiView) {
            return packets(w);
        }
        // Three views give the mask 0b111. The count is cut to five bits to stay below 32, and a
        // result of zero records no draw packets, although validation and Finish still run.
        const uint32_t views = cb.graphicsPipeline_->ViewCount() & 31u;
        const uint32_t mask = views == 0 ? 0u : static_cast<uint32_t>((uint64_t{1} << views) - 1);
        // A view's registers and draw take at most a few dozen dwords, but
        // up to 31 views do not fit one reservation: each view after the
        // first starts a reservation of its own.
        bool first = true;
        for (uint32_t i = 0; i < 32; ++i) {
            if ((mask & (1u << i)) != 0) {
                if (!first) {
                    // The commit ends at w and the pointer is then replaced, so a packet writer
                    // must work only from the pointer it is given and keep none from an earlier
                    // view. The first view shares its reservation with the state ValidateDraw
                    // wrote.
                    cb.deCmdStream_.CommitCommands(w);
                    w = cb.deCmdStream_.ReserveCommands();
                }
                first = false;
                w = WriteViewIndexRegisters(cb, i, w);
                w = packets(w);
            }
        }
        return w;
    }

    // The registers the command processor fills from an indirect argument
    // record are no longer what the filter's shadow says.
    static void ForgetIndirectRegisters(UniversalCmdBuffer& cb, bool firstIndex) {
        // Without a shadow, or when the stream does not filter on write, there is no remembered
        // value that could hide a later write.
        RegisterFilter* shadow = cb.deCmdStream_.Shadow();
        if (shadow == nullptr || !cb.deCmdStream_.FiltersOnWrite()) {
            return;
        }
        const uint32_t v = cb.pipelineUserDataRegs_[0];
        // Zero stands for a register the pipeline does not use and drops out at the range test
        // below, which also keeps the subtraction from wrapping.
        for (uint32_t reg : {v, v == 0 ? 0u : v + 1, firstIndex ? uint32_t{cb.firstIndexUserDataReg_} : 0u}) {
            if (reg >= ShRegBase && reg - ShRegBase < RegisterFilter::ShRegisterCount) {
                // The next direct draw then writes its first vertex and instance even if they
                // equal the values last recorded, as the registers now hold what the argument
                // record supplied.
                shadow->ShEntries()[reg - ShRegBase].flags &= ~ShadowKnown;
            }
        }
    }

    template <bool MultiView, bool Callback>
    static void Draw(::Platform::CmdBuffer* b, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance,
                     uint32_t instanceCount) {
        UniversalCmdBuffer& cb = Self(b);
        if (Callback) {
            ReportDraw(cb, DrawKindDirect);
        }
        const uint32_t p = Predicate(cb);
        uint32_t* w = cb.deCmdStream_.ReserveCommands();
        // The last field, the first index, is zero for a draw without indices.
        const DrawInfo info = {vertexCount, instanceCount, firstVertex, firstInstance, 0};
        w = ValidateDraw(cb, DrawKindDirect, info, w);
        w = Repeat<MultiView>(cb, w, [&](uint32_t* q) { return WriteAutoDraw(vertexCount, p, q); });
        cb.deCmdStream_.CommitCommands(Finish<Callback>(cb, w));
        cb.drawDirty_ |= DrawDirtyIndexTypeClobbered;
    }

    // With AutoIndex the shader fetches the indices, so the packet carries only the index count
    // and the bound index buffer's address is not used. firstIndex still reaches ValidateDraw
    // through DrawInfo.
    template <bool MultiView, bool Callback, bool AutoIndex>
    static void DrawIndexed(::Platform::CmdBuffer* b, uint32_t firstIndex, uint32_t indexCount, int32_t vertexOffset,
                            uint32_t firstInstance, uint32_t instanceCount) {
        UniversalCmdBuffer& cb = Self(b);
        if (Callback) {
            ReportDraw(cb, DrawKindIndexed);
        }
        const uint32_t p = Predicate(cb);
        uint32_t* w = cb.deCmdStream_.ReserveCommands();
        // A negative vertex offset keeps its bit pattern: -1 is passed as 0xFFFFFFFF.
        const DrawInfo info = {indexCount, instanceCount, static_cast<uint32_t>(vertexOffset), firstInstance,
                               firstIndex};
        w = ValidateDraw(cb, DrawKindIndexed, info, w);
        // The limit wraps as the engine's unsigned arithmetic does.
        const uint32_t limit = cb.indexCount_ - firstIndex;
        // The low five bits of the index type word act as the shift: with a value of 1, first
        // index 10 moves the address by 20 bytes. Widening before the shift keeps large first
        // indices from overflowing.
        const uint64_t address = cb.indexAddress_ + (uint64_t{firstIndex} << (cb.indexTypeWord_ & 31u));
        // A nested recording without an index address of its own cannot compute one here, so it
        // passes the first index in the packet instead.
        const bool byOffset = cb.nested_ && cb.indexAddress_ == 0;
        // The packet is the same for each view; what differs is the view index that Repeat writes
        // before it.
        w = Repeat<MultiView>(cb, w, [&](uint32_t* q) {
            if (AutoIndex) {
                return WriteAutoDraw(indexCount, p, q);
            }
            if (byOffset) {
                // The index base the caller of the nested recording set
                // applies.
                q[0] = Type3Header(OpDrawIndexOffset2, 4) | p;
                q[1] = limit;
                q[2] = firstIndex;
                q[3] = indexCount;
                q[4] = 0;
                return q + 5;
            }
            q[0] = Type3Header(OpDrawIndex2, 5) | p;
            q[1] = limit;
            q[2] = static_cast<uint32_t>(address);
            q[3] = static_cast<uint32_t>(address >> 32);
            q[4] = indexCount;
            q[5] = 0;
            return q + 6;
        });
        cb.deCmdStream_.CommitCommands(Finish<Callback>(cb, w));
    }

    // Zero stands for no count buffer. DrawIndexedIndirect also tests for it to choose the simpler
    // packet.
    static uint64_t CountAddress(const ::Platform::GpuMemory* countMemory, uint64_t countOffset) {
        return countMemory != nullptr ? countMemory->GpuVirtAddr() + countOffset : 0;
    }

    template <bool MultiView, bool Callback>
    static void DrawIndirect(::Platform::CmdBuffer* b, const ::Platform::GpuMemory& memory, uint64_t offset,
                             uint32_t stride, uint32_t maximumCount, const ::Platform::GpuMemory* countMemory,
                             uint64_t countOffset) {
        UniversalCmdBuffer& cb = Self(b);
        if (Callback) {
            ReportDraw(cb, DrawKindIndirect);
        }
        const uint32_t p = Predicate(cb);
        uint32_t* w = cb.deCmdStream_.ReserveCommands();
        // The counts and offsets are in GPU memory and unknown while recording, so validation gets
        // an empty DrawInfo.
        w = ValidateDraw(cb, DrawKindIndirect, DrawInfo{}, w);
        w = WriteSetBase(memory.GpuVirtAddr(), 0, w);
        // Must follow ValidateDraw, so that whatever validation recorded for these registers is
        // forgotten as well.
        ForgetIndirectRegisters(cb, false);
        const uint32_t v = cb.pipelineUserDataRegs_[0];
        const uint64_t countAddress = CountAddress(countMemory, countOffset);
        w = Repeat<MultiView>(cb, w, [&](uint32_t* q) {
            // The builder returns the number of dwords it wrote, which is added to q. The offset
            // is passed as 32 bits on top of the base set above, so it must stay below 4 GiB.
            return q + PacketBuilder::BuildDrawIndirectMulti(static_cast<uint32_t>(offset), v, v + 1,
                                                             cb.pipelineUserDataRegs_[1], stride, maximumCount,
                                                             countAddress, p, q);
        });
        cb.deCmdStream_.CommitCommands(Finish<Callback>(cb, w));
        cb.drawDirty_ |= DrawDirtyIndexTypeClobbered;
        cb.ceTables_.Sync().ceSyncFlags |= CeSyncIndirectBase;
    }

    template <bool MultiView, bool Callback, bool AutoIndex>
    static void DrawIndexedIndirect(::Platform::CmdBuffer* b, const ::Platform::GpuMemory& memory, uint64_t offset,
                                    uint32_t stride, uint32_t maximumCount, const ::Platform::GpuMemory* countMemory,
                                    uint64_t countOffset) {
        UniversalCmdBuffer& cb = Self(b);
        if (Callback) {
            ReportDraw(cb, DrawKindIndexedIndirect);
        }
        const uint32_t p = Predicate(cb);
        uint32_t* w = cb.deCmdStream_.ReserveCommands();
        w = ValidateDraw(cb, DrawKindIndexedIndirect, DrawInfo{}, w);
        w = WriteSetBase(memory.GpuVirtAddr(), 0, w);
        // The first-index register is included only when the shader fetches the indices, that is
        // when AutoIndex is set.
        ForgetIndirectRegisters(cb, AutoIndex);
        const uint32_t v = cb.pipelineUserDataRegs_[0];
        const uint32_t f = cb.firstIndexUserDataReg_;
        const uint64_t countAddress = CountAddress(countMemory, countOffset);
        // On microcode 34 an auto-index draw records no draw packet, yet the validated state, the
        // base address and the steps of Finish still go out. Without AutoIndex the version does
        // not matter.
        const bool draws = !AutoIndex || cb.packetBuilder_.Setup().microcodeVersion >= MinAutoIndexIndirectMicrocode;
        if (draws) {
            w = Repeat<MultiView>(cb, w, [&](uint32_t* q) {
                // One record without a count buffer needs neither stride nor count, so the plain
                // packet does. A maximum of 1 with a count buffer still takes the multi form,
                // since the count may turn out to be zero.
                if (maximumCount == 1 && countAddress == 0) {
                    return q + PacketBuilder::BuildDrawIndexIndirect(static_cast<uint32_t>(offset), v, v + 1, f, p, q);
                }
                return q + PacketBuilder::BuildDrawIndexIndirectMulti(static_cast<uint32_t>(offset), v, v + 1,
                                                                      cb.pipelineUserDataRegs_[1], f, stride,
                                                                      maximumCount, countAddress, p, q);
            });
        }
        cb.deCmdStream_.CommitCommands(Finish<Callback>(cb, w));
        cb.ceTables_.Sync().ceSyncFlags |= CeSyncIndirectBase;
    }

    // A draw with no graphics pipeline bound has nothing to run: nothing is
    // recorded and the recording fails.
    static void NoPipeline(UniversalCmdBuffer& cb) { cb.SetRecordingError(::Platform::ErrorInvalidValue); }
    static void NoPipelineDraw(::Platform::CmdBuffer* b, uint32_t, uint32_t, uint32_t, uint32_t) {
        NoPipeline(Self(b));
    }
    static void NoPipelineDrawIndexed(::Platform::CmdBuffer* b, uint32_t, uint32_t, int32_t, uint32_t, uint32_t) {
        NoPipeline(Self(b));
    }
    static void NoPipelineDrawIndirect(::Platform::CmdBuffer* b, const ::Platform::GpuMemory&, uint64_t, uint32_t,
                                       uint32_t, const ::Platform::GpuMemory*, uint64_t) {
        NoPipeline(Self(b));
    }

    // Dispatches: a missing compute pipeline fails the recording the same
    // way (the dispatch bodies never change, so they test it).
    template <bool Callback>
    static bool BeginDispatch(UniversalCmdBuffer& cb, uint32_t kind, const uint32_t (&args)[6]) {
        if (cb.computePipeline_ == nullptr) {
            NoPipeline(cb);
            return false;
        }
        if (Callback) {
            DrawDispatchReport report = {};
            report.cmdBuffer = &cb;
            report.kind = kind;
            for (uint32_t i = 0; i < 6; ++i) {
                report.args[i] = args[i];
            }
            ::Platform::Device* device = cb.GetDevice();
            device->GetPlatform()->DeveloperCb(device->Index(), DeveloperCallbackDrawDispatch, &report);
        }
        return true;
    }

    template <bool Callback> static void Dispatch(::Platform::CmdBuffer* b, uint32_t x, uint32_t y, uint32_t z) {
        UniversalCmdBuffer& cb = Self(b);
        // A plain dispatch has no offsets, so the first three arguments are zero. The kinds are 4
        // here, 5 for an indirect and 6 for an offset dispatch.
        if (!BeginDispatch<Callback>(cb, 4, {0, 0, 0, x, y, z})) {
            return;
        }
        uint32_t* w = cb.deCmdStream_.ReserveCommands();
        w = ValidateDispatch(cb, w);
        w[0] = Type3Header(OpDispatchDirect, 4, 1) | Predicate(cb);
        w[1] = x;
        w[2] = y;
        w[3] = z;
        // Differs from the 0x41 of DispatchOffset in bit 2: this form writes no start registers,
        // while that one writes them before the packet.
        w[4] = 0x45;
        cb.deCmdStream_.CommitCommands(Finish<Callback>(cb, w + 5));
    }

    template <bool Callback>
    static void DispatchIndirect(::Platform::CmdBuffer* b, const ::Platform::GpuMemory& memory, uint64_t offset) {
        UniversalCmdBuffer& cb = Self(b);
        // The group counts lie in GPU memory, so the callback sees six zeros.
        if (!BeginDispatch<Callback>(cb, 5, {})) {
            return;
        }
        uint32_t* w = cb.deCmdStream_.ReserveCommands();
        w = ValidateDispatch(cb, w);
        // Shader type 1 matches that of the dispatch packet, which reads its arguments at the
        // offset from this base.
        w = WriteSetBase(memory.GpuVirtAddr(), 1, w);
        w[0] = Type3Header(OpDispatchIndirect, 2, 1) | Predicate(cb);
        w[1] = static_cast<uint32_t>(offset);
        w[2] = 5;
        cb.deCmdStream_.CommitCommands(Finish<Callback>(cb, w + 3));
        cb.ceTables_.Sync().ceSyncFlags |= CeSyncIndirectBase;
    }

    template <bool Callback>
    static void DispatchOffset(::Platform::CmdBuffer* b, uint32_t xOffset, uint32_t yOffset, uint32_t zOffset,
                               uint32_t xDim, uint32_t yDim, uint32_t zDim) {
        UniversalCmdBuffer& cb = Self(b);
        if (!BeginDispatch<Callback>(cb, 6, {xOffset, yOffset, zOffset, xDim, yDim, zDim})) {
            return;
        }
        uint32_t* w = cb.deCmdStream_.ReserveCommands();
        w = ValidateDispatch(cb, w);
        const uint32_t start[3] = {xOffset, yOffset, zOffset};
        // Must come before the dispatch packet, which does not itself carry the start position.
        w = cb.deCmdStream_.WriteSetShRegs(RegComputeStart, RegComputeStart + 2, 1, start, w);
        w[0] = Type3Header(OpDispatchDirect, 4, 1) | Predicate(cb);
        // The packet gets the end of each range and not its size: offset 2 with 3 groups gives 5.
        w[1] = xOffset + xDim;
        w[2] = yOffset + yDim;
        w[3] = zOffset + zDim;
        w[4] = 0x41;
        cb.deCmdStream_.CommitCommands(Finish<Callback>(cb, w + 5));
    }

    // autoIndex is an ordinary parameter because it decides only the two indexed entries, while
    // the template arguments reach all four.
    template <bool MultiView, bool Callback> static void Install(UniversalCmdBuffer& cb, bool autoIndex) {
        ::Platform::CmdFunctionTable& t = cb.funcTable;
        t.cmdDraw = &Draw<MultiView, Callback>;
        t.cmdDrawIndirectMulti = &DrawIndirect<MultiView, Callback>;
        t.cmdDrawIndexed =
            autoIndex ? &DrawIndexed<MultiView, Callback, true> : &DrawIndexed<MultiView, Callback, false>;
        t.cmdDrawIndexedIndirectMulti = autoIndex ? &DrawIndexedIndirect<MultiView, Callback, true>
                                                  : &DrawIndexedIndirect<MultiView, Callback, false>;
    }
};

// Returns the advanced draw engine pointer; the constant engine's stream is reserved and committed
// here, so the caller handles only its own reservation. Without tables or a compute layout the
// user data step is skipped, but pending dumps are still synchronised.
uint32_t* DrawTime::ValidateDispatch(UniversalCmdBuffer& cb, uint32_t* w) {
    if (cb.ceTables_.HasTables() && cb.computeLayout_ != nullptr) {
        const ComputeUserDataContext c = {&cb.ceTables_,    cb.computeLayout_, &cb.computeUserData_,
                                          &cb.ceCmdStream_, &cb.deCmdStream_,  nullptr};
        w = ValidateComputeUserData(c, w);
    }
    // Tested after the user data step, which is handed the same tables and constant engine stream,
    // so a dump flagged there is synchronised before this dispatch.
    if ((cb.ceTables_.Sync().ceSyncFlags & CeSyncDumpWritten) != 0) {
        uint32_t* ce = cb.ceCmdStream_.ReserveCommands();
        // Takes both write positions by address, as the synchronisation may add packets to either
        // stream.
        cb.ceTables_.SyncAfterDumps(&ce, &w);
        cb.ceCmdStream_.CommitCommands(ce);
    }
    cb.pipelineDirty_ &= ~UniversalCmdBuffer::PipelineDirtyCompute;
    return w;
}

// Writes one packet of three dwords for each register that needs the value. The packets are built
// by hand, so the filter's shadow has to be consulted and updated here as well.
uint32_t* DrawTime::WriteViewIndexRegisters(UniversalCmdBuffer& cb, uint32_t value, uint32_t* w) {
    CmdStream& de = cb.deCmdStream_;
    // The shadow counts only on a stream that filters on write; otherwise the registers are
    // written without looking.
    RegisterFilter* shadow = de.FiltersOnWrite() ? de.Shadow() : nullptr;
    for (uint16_t reg : cb.graphicsLayout_->viewIdRegs) {
        // The list ends at its first zero entry.
        if (reg == 0) {
            break;
        }
        if (shadow != nullptr && reg >= ShRegBase && reg - ShRegBase < RegisterFilter::ShRegisterCount) {
            ShadowEntry& e = shadow->ShEntries()[reg - ShRegBase];
            // Skips a register only when its value is known, equal and not marked to be written
            // always. After a draw of three views the registers hold 2, so the next draw writes
            // view 0 again; with a single view the second write is dropped.
            if ((e.flags & (ShadowKnown | ShadowAlwaysWrite)) == ShadowKnown && e.value == value) {
                continue;
            }
            e.flags |= ShadowKnown;
            e.value = value;
        }
        w[0] = Type3Header(OpSetShReg, 2);
        // The packet counts registers from the start of the shader register range.
        w[1] = reg - ShRegBase;
        w[2] = value;
        w += 3;
    }
    return w;
}

// Needs a bound graphics pipeline. The bodies that call it are installed only when there is one.
void DrawTime::ReportDraw(UniversalCmdBuffer& cb, uint32_t kind) {
    const GraphicsPipeline& pipeline = *cb.graphicsPipeline_;
    const uint32_t flags = pipeline.Flags();
    // The stage that runs the vertex work decides the base, and tessellation is tested first
    // because a pipeline may have both it and a geometry stage. With v at 0x2C4E and the VS base
    // 0x2C4C, the report carries 2 and 3.
    const uint32_t base = (flags & ::Platform::GraphicsPipeline::HasTess) != 0 ? RegHsUserData0
                          : ((flags & ::Platform::GraphicsPipeline::HasGs) != 0 || pipeline.VertexOnGs())
                              ? RegGsUserData0
                              : RegVsUserData0;
    const uint32_t v = cb.pipelineUserDataRegs_[0];
    const uint32_t d = cb.pipelineUserDataRegs_[1];
    DrawDispatchReport report = {};
    report.cmdBuffer = &cb;
    report.kind = kind;
    report.args[0] = v - base;
    report.args[1] = v + 1 - base;
    // The second register is optional: zero means the pipeline has none, and the report then says
    // 0xFFFFFFFF.
    report.args[2] = d != 0 ? d - base : 0xFFFFFFFFu;
    ::Platform::Device* device = cb.GetDevice();
    device->GetPlatform()->DeveloperCb(device->Index(), DeveloperCallbackDrawDispatch, &report);
}

// Has to run again whenever the bound graphics pipeline or the cached callback setting changes,
// since the installed bodies test neither.
void DrawTime::SelectDrawFunctions(UniversalCmdBuffer& cb) {
    ::Platform::CmdFunctionTable& t = cb.funcTable;
    const bool callback = (cb.cachedSettings_ & UniversalCmdBuffer::CachedDeveloperCallback) != 0;
    // The dispatch entries are set before the pipeline test because they do not depend on the
    // graphics pipeline and must be valid without one.
    t.cmdDispatch = callback ? &Bodies::Dispatch<true> : &Bodies::Dispatch<false>;
    t.cmdDispatchIndirect = callback ? &Bodies::DispatchIndirect<true> : &Bodies::DispatchIndirect<false>;
    t.cmdDispatchOffset = callback ? &Bodies::DispatchOffset<true> : &Bodies::DispatchOffset<false>;
    const GraphicsPipeline* pipeline = cb.graphicsPipeline_;
    if (pipeline == nullptr) {
        t.cmdDraw = &Bodies::NoPipelineDraw;
        t.cmdDrawIndexed = &Bodies::NoPipelineDrawIndexed;
        t.cmdDrawIndirectMulti = &Bodies::NoPipelineDrawIndirect;
        t.cmdDrawIndexedIndirectMulti = &Bodies::NoPipelineDrawIndirect;
        return;
    }
    // The register list ends at zero, so a zero first entry means no shader reads a view index and
    // one draw is enough.
    const bool multiView = pipeline->UserData().viewIdRegs[0] != 0;
    // Either of bits 19 and 20 selects the bodies in which the shader fetches the indices.
    const bool autoIndex = (pipeline->ValueA2D5() & 0x180000u) != 0;
    if (multiView) {
        callback ? Bodies::Install<true, true>(cb, autoIndex) : Bodies::Install<true, false>(cb, autoIndex);
    } else {
        callback ? Bodies::Install<false, true>(cb, autoIndex) : Bodies::Install<false, false>(cb, autoIndex);
    }
}

} // namespace Ardo4
