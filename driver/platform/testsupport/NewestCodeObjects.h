#pragma once
// Code objects of the test-side writer for the newest generation's
// pipelines: a vertex and pixel pipeline, the GS stage that vertex work or a
// geometry shader runs on, and a compute shader of a given group size.
#include "CodeObjectWriter.h"

#include <cstdint>

namespace PlatformTest {

inline CodeObjectWriter VertexAndPixel() {
    CodeObjectWriter w;
    w.text.resize(0x400);
    w.data.resize(0x40);
    w.AddSymbol("_raruri_vs_main", ".text", 0x100, 0x80);
    w.AddSymbol("_raruri_ps_main", ".text", 0x200, 0x60);
    w.AddSymbol("_raruri_vs_shdr_intrl_tbl", ".data", 0x10, 0x10);
    w.AddSymbol("_raruri_ps_shdr_intrl_tbl", ".data", 0x20, 0x10);
    for (uint32_t reg : {0xA204u, 0xA206u, 0xA2F9u, 0xA2ADu, 0xA1B6u, 0xA1B1u, 0xA1C3u, 0xA207u, 0xA2A1u, 0xA1C4u,
                         0xA1C5u, 0xA1B8u, 0xA1B3u, 0xA1B4u, 0xA310u}) {
        w.AddRegister(reg, reg & 0xFFu);
    }
    w.AddRegister(0xA293, 0);
    w.AddRegister(0xA2D5, 0);
    w.AddRegister(0xA08F, 0xF);
    w.AddRegister(0xA203, 0x21); // bits 4-5 = 2, bit 0 set
    w.AddRegister(0x2C4A, 8 | 2 << 6);
    w.AddRegister(0x2C4B, 0);
    w.AddRegister(0x2C0A, 0x10);
    w.AddRegister(0x2C0B, 0);
    w.AddRegister(0xA2F8, 0x0C000000);
    w.AddRegister(0xA313, 0x00200020);
    w.AddRegister(0xA191, 0x100);
    w.AddRegister(0x2C4C, 0); // user data 0 in the VS stage
    w.AddRegister(0x2C0C, 0); // and in the PS stage
    return w;
}

inline void AddGsStage(CodeObjectWriter* w) {
    w->AddSymbol("_raruri_gs_main", ".text", 0x300, 0x40);
    w->AddRegister(0x2C8A, 0x5);
    w->AddRegister(0x2C8B, 0x6);
    for (uint32_t reg : {0xA2CEu, 0xA29Bu, 0xA2E4u, 0xA2ABu, 0xA298u, 0xA299u, 0xA29Au, 0xA297u, 0xA2D7u, 0xA2D8u,
                         0xA2D9u, 0xA2DAu, 0xA291u}) {
        w->AddRegister(reg, reg & 0xFFu);
    }
    w->AddRegister(0xA2AC, 0x12345);
    w->AddRegister(0xA2A5, 0x77);
}

inline CodeObjectWriter ComputeShader(uint32_t x, uint32_t y, uint32_t z) {
    CodeObjectWriter w;
    w.text.resize(0x300);
    w.data.resize(0x40);
    w.AddSymbol("_raruri_cs_main", ".text", 0x200, 0x80);
    w.AddSymbol("_raruri_cs_shdr_intrl_tbl", ".data", 0x10, 0x20);
    w.AddRegister(0x2E12, 0x002C0041);
    w.AddRegister(0x2E13, 0x00000090);
    w.AddRegister(0x2E07, x | 0xAB0000);
    w.AddRegister(0x2E08, y);
    w.AddRegister(0x2E09, z);
    return w;
}

} // namespace PlatformTest
