#pragma once
// Writes a machine.json catalogue and reloads the simulated driver from it.
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"

#include <string>

namespace kmttest {

inline void UseCatalogue(const std::string& kmtSection) {
    valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(),
                                         "{\"version\": 1, \"kmt\": " + kmtSection + "}");
    KmtReset();
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

} // namespace kmttest
