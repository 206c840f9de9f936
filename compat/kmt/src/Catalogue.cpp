/*
 * Turns the JSON description of the machine into the catalogue of adapters, GPUs and displays that
 * the kernel calls answer from. A "kmt" object describes adapters in detail; without one, each
 * entry of the top-level "gpus" list becomes an adapter of its own. Reading is lenient: a missing
 * or mistyped field takes a fallback instead of failing the load. An adapter's position among
 * those kept selects both its device path and its registry key. Once loaded, the catalogue can be
 * passed to EnsureAdapterKeys so that those keys exist when registry queries open them.
 */
#include "Catalogue.h"

#include "machine/AdapterInterfaces.h"
#include "machine/MachineJson.h"

#include <windows.h>

#include <nlohmann/json.hpp>

namespace kmt {

namespace {

using nlohmann::json;

// Only non-negative JSON integers count. A negative number, a fraction or a number in quotes gives
// the fallback, as does a missing key.
uint64_t U64(const json& j, const char* key, uint64_t fallback) {
    auto it = j.find(key);
    return it != j.end() && it->is_number_unsigned() ? it->get<uint64_t>() : fallback;
}

// A value too large for 32 bits keeps its low half instead of taking the fallback: 4294967297
// reads as 1.
uint32_t U32(const json& j, const char* key, uint32_t fallback) { return static_cast<uint32_t>(U64(j, key, fallback)); }

bool Bool(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Widens byte by byte, which is right for ASCII only; it does not decode UTF-8.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Fields whose fallback is the member itself keep the default from GpuDesc, while the others
// become zero when absent.
GpuDesc ReadGpu(const json& g) {
    GpuDesc gpu;
    gpu.vendorId = U32(g, "vendorId", gpu.vendorId);
    gpu.deviceId = U32(g, "deviceId", 0);
    gpu.familyId = U32(g, "familyId", 0);
    gpu.revisionId = U32(g, "revisionId", 0);
    gpu.ipVersion = U32(g, "ipVersion", 0);
    // Presence alone sets this, whatever the value's type. It lets BuildBlock2 tell feature bits
    // given as zero from none given.
    gpu.featureBitsValid = g.contains("featureBits");
    gpu.featureBits = U32(g, "featureBits", 0);
    gpu.cpuAccessNotices = Bool(g, "cpuAccessNotices");
    gpu.gpuType = U32(g, "gpuType", 0);
    gpu.vaStart = U64(g, "vaStart", gpu.vaStart);
    gpu.vaEnd = U64(g, "vaEnd", gpu.vaEnd);
    return gpu;
}

DisplayColourDesc ReadDisplayColour(const json& display) {
    DisplayColourDesc c;
    auto hdr = display.is_object() ? display.find("hdr") : display.end();
    // The iterator is dereferenced last, after the tests that rule out the end. Without an "hdr"
    // object the default description is returned, with described left unset by this function.
    if (!display.is_object() || hdr == display.end() || !hdr->is_object()) {
        return c;
    }
    c.described = true;
    c.minLuminance = U32(*hdr, "minLuminance", 0);
    c.avgLuminance = U32(*hdr, "avgLuminance", 0);
    c.maxLuminance = U32(*hdr, "maxLuminance", 0);
    c.colourSpaces = U32(*hdr, "colourSpaces", 0);
    c.transfers = U32(*hdr, "transfers", 0);
    c.features = U32(*hdr, "features", 0);
    c.extraFeature = U32(*hdr, "extraFeature", 0);
    auto primaries = hdr->find("primaries");
    if (primaries != hdr->end() && primaries->is_array()) {
        // At most eight values are taken. A shorter list leaves the remaining defaults, and an
        // entry that is not a non-negative integer becomes zero but keeps its place.
        for (size_t i = 0; i < 8 && i < primaries->size(); ++i) {
            const json& v = (*primaries)[i];
            c.primaries[i] = v.is_number_unsigned() ? v.get<uint32_t>() : 0;
        }
    }
    return c;
}

} // namespace

// The first adapter uses the class path as given. Later ones have its last four characters
// replaced by their index, so index 12 ends in 0012, whatever number the description had there. A
// path shorter than four characters is left alone.
static std::string RegistryKey(const json& root, size_t index) {
    std::string classPath = "{4d36e968-e325-11ce-bfc1-08002be10318}\\0000";
    auto driver = root.find("driver");
    if (driver != root.end() && driver->is_object()) {
        auto path = driver->find("registryPath");
        if (path != driver->end() && path->is_string()) {
            classPath = path->get<std::string>();
        }
    }
    // Further adapters take the following instance numbers of the class.
    if (index > 0 && classPath.size() >= 4) {
        // The remainder keeps the number to four digits at most, without which the padding length
        // below would wrap around.
        std::string suffix = std::to_string(index % 10000);
        suffix.insert(0, 4 - suffix.size(), '0');
        classPath.replace(classPath.size() - 4, 4, suffix);
    }
    return "SYSTEM\\CurrentControlSet\\Control\\Class\\" + classPath;
}

Catalogue LoadCatalogue() {
    Catalogue cat;
    const json root = valtor::machine::ReadMachineJson();
    // The Windows layer lists the adapters by these same paths.
    const std::vector<std::string> paths = valtor::machine::AdapterInterfacePaths(root);
    auto displays = root.find("displays");
    if (displays != root.end() && displays->is_array()) {
        // Every element adds an entry, even one that is not an object, so positions match the list
        // in the description.
        for (const json& d : *displays) {
            cat.displayColours.push_back(ReadDisplayColour(d));
        }
    }
    auto kmtIt = root.find("kmt");
    // Once this object exists it decides alone: without an adapter list the catalogue has no
    // adapters, and the top-level "gpus" list is not consulted.
    if (kmtIt != root.end() && kmtIt->is_object()) {
        cat.emulation = Bool(*kmtIt, "emulation");
        auto list = kmtIt->find("adapters");
        if (list == kmtIt->end() || !list->is_array()) {
            return cat;
        }
        for (const json& a : *list) {
            if (!a.is_object()) {
                continue;
            }
            AdapterDesc ad;
            auto gpus = a.find("gpus");
            if (gpus != a.end() && gpus->is_array()) {
                for (const json& g : *gpus) {
                    if (g.is_object()) {
                        ad.gpus.push_back(ReadGpu(g));
                    }
                }
            }
            // Each adapter keeps at least one GPU. QueryAdapterInfo tells requests apart by GPU
            // count times block size, which would shrink to nothing with none.
            if (ad.gpus.empty()) {
                ad.gpus.push_back(GpuDesc{});
            }
            // The index is the number of adapters kept so far, so skipped elements use up no path.
            // The lookup is unchecked and needs at least as many paths as adapters kept.
            ad.path = Widen(paths[cat.adapters.size()]);
            auto iface = a.find("interface");
            // Only the exact string "legacy" turns this off; a missing or different value leaves
            // it on.
            ad.gpuVa = !(iface != a.end() && iface->is_string() && iface->get<std::string>() == "legacy");
            ad.driverModel = U32(a, "driverModel", ad.driverModel);
            ad.modeValue = U32(a, "mode", ad.modeValue);
            ad.capabilities = U32(a, "capabilities", 0);
            ad.adapterType = U32(a, "adapterType", 0);
            ad.badChecksum = Bool(a, "badChecksum");
            ad.directRegistry = Bool(a, "directRegistry");
            ad.displayFormat = U32(a, "displayFormat", 0);
            ad.interlacedOnly = Bool(a, "interlacedOnly");
            auto privates = a.find("privateDisplays");
            if (privates != a.end() && privates->is_array()) {
                for (const json& d : *privates) {
                    if (!d.is_object()) {
                        continue;
                    }
                    PrivateDisplayDesc display;
                    display.id = U32(d, "id", 0);
                    display.removed = Bool(d, "removed");
                    auto formats = d.find("formats");
                    if (formats != d.end() && formats->is_array()) {
                        for (const json& f : *formats) {
                            display.formats.push_back(f.is_number_unsigned() ? f.get<uint32_t>() : 0);
                        }
                    }
                    ad.privateDisplays.push_back(std::move(display));
                }
            }
            auto power = a.find("power");
            if (power != a.end() && power->is_object()) {
                ad.power.instances = U32(*power, "instances", 0);
                ad.power.featureValue = U32(*power, "featureValue", 0);
                ad.power.refuseTable = U32(*power, "refuseTable", 0);
                auto entries = power->find("entries");
                if (entries != power->end() && entries->is_array()) {
                    for (const json& e : *entries) {
                        if (e.is_object()) {
                            ad.power.entries.push_back({U32(e, "id", 0), U32(e, "flags", 0)});
                        }
                    }
                }
                auto tables = power->find("tables");
                // The loop condition tests for a missing or mistyped "tables" before it uses the
                // iterator. Tables beyond the sixth are ignored.
                for (size_t kind = 0; tables != power->end() && tables->is_array() && kind < 6 && kind < tables->size();
                     ++kind) {
                    const json& rows = (*tables)[kind];
                    for (size_t r = 0; rows.is_array() && r < rows.size(); ++r) {
                        const json& row = rows[r];
                        // Each row ends up with exactly three values: a short one is padded with
                        // zeros and a long one cut, so a row holding just 7 becomes 7, 0, 0.
                        std::vector<uint32_t> values(3, 0);
                        for (size_t v = 0; row.is_array() && v < 3 && v < row.size(); ++v) {
                            values[v] = row[v].is_number_unsigned() ? row[v].get<uint32_t>() : 0;
                        }
                        ad.power.tables[kind].push_back(values);
                    }
                }
            }
            auto modes = a.find("driverModes");
            if (modes != a.end() && modes->is_array()) {
                // Set even for an empty list, so an adapter that lists no modes differs from one
                // that does not mention them. BuildBlock1 passes this on as a bit.
                ad.driverModesListed = true;
                for (const json& m : *modes) {
                    if (m.is_object()) {
                        ad.driverModes.push_back(
                            {U32(m, "width", 0), U32(m, "height", 0), U32(m, "refreshHz", 60), U32(m, "format", 21)});
                    }
                }
            }
            // Has to run before the push, while the size is still this adapter's own index and
            // agrees with the one used for its path.
            ad.registryKey = RegistryKey(root, cat.adapters.size());
            cat.adapters.push_back(std::move(ad));
        }
        return cat;
    }
    auto gpus = root.find("gpus");
    if (gpus != root.end() && gpus->is_array()) {
        for (const json& g : *gpus) {
            if (!g.is_object()) {
                continue;
            }
            AdapterDesc ad;
            // Each GPU stands alone here; linked adapters with several GPUs can come only from the
            // "kmt" form.
            ad.gpus.push_back(ReadGpu(g));
            ad.path = Widen(paths[cat.adapters.size()]);
            ad.registryKey = RegistryKey(root, cat.adapters.size());
            cat.adapters.push_back(std::move(ad));
        }
    }
    return cat;
}

// Creating a key that already exists just opens it and leaves its values alone, so this can be
// repeated. The handle is closed at once, since only the key's existence matters. A failure is
// passed over; if the key is then absent, QueryRegistry reports a failed lookup in its record.
void EnsureAdapterKeys(const Catalogue& catalogue) {
    for (const AdapterDesc& adapter : catalogue.adapters) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, adapter.registryKey.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            RegCloseKey(key);
        }
    }
}

} // namespace kmt
