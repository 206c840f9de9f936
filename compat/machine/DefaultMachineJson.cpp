#include "machine/MachineRoot.h"

namespace valtor::machine {

// One GPU of the newest generation on PCI bus 3, driving two displays side by
// side. Layers read what they need and ignore the rest; tests write their own.
std::string_view DefaultMachineJson() {
    static constexpr std::string_view kJson = R"({
  "version": 1,
  "os": { "type": 4, "build": 19045, "productType": 1 },
  "driver": {
    "version": "26.12.1",
    "packageVersion": "26.12.1.261216",
    "registryPath": "{4d36e968-e325-11ce-bfc1-08002be10318}\\0000"
  },
  "gpus": [
    {
      "name": "Valtor RX 9700",
      "generation": "newest",
      "family": "ardo4",
      "vendorId": 7861,
      "deviceId": 29775,
      "subsystemId": 2049,
      "revisionId": 192,
      "bus": 3, "device": 0, "function": 0,
      "memoryMiB": 16384,
      "memoryType": "GDDR6",
      "coreClockMHz": { "min": 500, "max": 2600, "default": 2400 },
      "memoryClockMHz": { "min": 96, "max": 2500, "default": 2250 },
      "voltageMv": { "min": 700, "max": 1200, "default": 1100 },
      "fan": { "minRpm": 0, "maxRpm": 3300, "minPercent": 0, "maxPercent": 100, "defaultPercent": 30 },
      "powerLimitPercent": { "min": -10, "max": 15, "default": 0 },
      "temperatureC": { "current": 48, "target": 85, "max": 110 },
      "external": false
    }
  ],
  "displays": [
    {
      "name": "VLT2701",
      "manufacturer": "VLT",
      "productCode": 9985,
      "serial": 1,
      "gpu": 0,
      "connector": "DisplayPort",
      "edid": "",
      "position": { "x": 0, "y": 0 },
      "current": { "width": 2560, "height": 1440, "refreshHz": 144 },
      "modes": [
        { "width": 2560, "height": 1440, "refreshHz": 144 },
        { "width": 2560, "height": 1440, "refreshHz": 60 },
        { "width": 1920, "height": 1080, "refreshHz": 144 },
        { "width": 1920, "height": 1080, "refreshHz": 60 },
        { "width": 1280, "height": 720, "refreshHz": 60 }
      ],
      "primary": true
    },
    {
      "name": "VLT2402",
      "manufacturer": "VLT",
      "productCode": 9218,
      "serial": 2,
      "gpu": 0,
      "connector": "HDMI",
      "edid": "",
      "position": { "x": 2560, "y": 0 },
      "current": { "width": 1920, "height": 1080, "refreshHz": 60 },
      "modes": [
        { "width": 1920, "height": 1080, "refreshHz": 60 },
        { "width": 1680, "height": 1050, "refreshHz": 60 },
        { "width": 1280, "height": 720, "refreshHz": 60 }
      ],
      "primary": false
    }
  ]
}
)";
    return kJson;
}

} // namespace valtor::machine
