// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded (LD_PRELOAD) into orlix-send, orlix-convert or orlix-link-helper, puts the
// fake TI-83 Plus behind the real cable finder: libticables' USB listing shows the
// devices the test names, the cable it makes for a SilverLink leads to the fake, the one
// for a DirectLink to a fake TI-84 Plus on USB, and libusb's listing shows the devices
// the test puts on the bus.
// The rest is the real program and the real libraries. Set by ORLIX_FAKE_CALCULATOR,
// items separated by ';':
//   usb=e001,e003    the USB product ids libticables lists (default: one SilverLink)
//   product=1B       the product id the DirectLink calculator gives (default: 0A)
//   shortparams      the DirectLink calculator's parameters run past their packet
//   nofree           the DirectLink calculator does not give its free memory
//   answer=T:HEX+HEX the DirectLink calculator's answer to the next request of virtual
//                    packet type T (hex): virtual packets, each its type then its data
//   bus=e010         the TI USB product ids libusb lists (default: its own listing)
//   reader           a program named ORLIX, of our reader's size, is on the calculator
//   reader=PATH      the variable of the program file PATH is, as ORLIX
//   readerversion=N  the last of its five head bytes is N instead
//   readsize=N       the header of a variable read from it announces N bytes
//   readcut=N        the DirectLink contents of a variable read end after N bytes
//   readstop=N       only N raw packets of them come, then silence
//   free=N           its free RAM
//   version=HEX      bytes it sends instead of its version packet
//   endless          its variable list never ends
//   silent           it never answers
//   timeout=N        the cable's time-out, in tenths of a second (libticables' own: 15)
//   crash            the program aborts when the calculator is asked for its version
//   hold=N           after N bytes received, it takes no more until the host cancels
//   stuck=N          after N bytes received, it never lets the host's write return
//   linger           the program never ends once it calls _Exit (the link helper does)
//   log=PATH         "open", "close" and "stored NAME" lines, and each variable received
//                    whole into PATH.NAME
// The calculator's variables, free RAM and log are the same on both.
#include <dlfcn.h>
#include <libusb.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/link/fake_ti83p.h"
#include "tests/link/fake_ti84p_usb.h"

namespace {

using orlix::link::testing::FakeTi83Plus;
using orlix::link::testing::FakeTi84PlusUsb;

std::vector<std::uint8_t> HexBytes(const std::string& value) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(value.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::vector<int> HexList(const std::string& value) {
  std::vector<int> list;
  for (std::size_t at = 0; at < value.size();) {
    std::size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    list.push_back(std::stoi(value.substr(at, comma - at), nullptr, 16));
    at = comma + 1;
  }
  return list;
}

struct Shim {
  FakeTi83Plus fake;
  FakeTi84PlusUsb usbFake;
  std::vector<int> usb = {PID_TIGLUSB};
  std::optional<std::vector<int>> bus;
  std::optional<int> timeout;
  std::string log;
  bool linger = false;
  CalcUpdate* update = nullptr;  // the sender's, once it has set it

  Shim() {
    const char* setup = std::getenv("ORLIX_FAKE_CALCULATOR");
    std::string text = setup != nullptr ? setup : "";
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      Apply(text.substr(start, end - start));
      start = end + 1;
    }
    if (!log.empty()) {
      fake.onOpen = [this](bool open) { Log(open ? "open" : "close"); };
      usbFake.onOpen = fake.onOpen;
    }
    for (const FakeTi83Plus::Variable& variable : fake.variables) {
      usbFake.variables.push_back({variable.name, variable.type, variable.data, variable.archived});
    }
    usbFake.freeRam = fake.freeRam;
  }

  void Log(const std::string& line) const { std::ofstream(log, std::ios::app) << line << "\n"; }

  void Apply(const std::string& item) {
    const std::size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    if (key == "usb") {
      usb = HexList(value);
    } else if (key == "bus") {
      bus = HexList(value);
    } else if (key == "shortparams") {
      usbFake.shortParameters = true;
    } else if (key == "nofree") {
      usbFake.givesFreeMemory = false;
    } else if (key == "product") {
      usbFake.productId = static_cast<std::uint8_t>(std::stoi(value, nullptr, 16));
    } else if (key == "reader" && value.empty()) {
      fake.variables.push_back({"ORLIX", 0x06, std::vector<std::uint8_t>(1377, 0xC9), false});
    } else if (key == "reader") {
      // The variable's data: after the file's and the variable's headers, before the sum.
      std::ifstream in(value, std::ios::binary);
      const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
      if (file.size() < 74) std::abort();
      fake.variables.push_back(
          {"ORLIX", 0x06, std::vector<std::uint8_t>(file.begin() + 72, file.end() - 2), true});
    } else if (key == "readerversion") {
      if (fake.variables.empty() || fake.variables.back().data.size() < 7) std::abort();
      fake.variables.back().data[6] = static_cast<std::uint8_t>(std::stoi(value));
    } else if (key == "readsize") {
      fake.requestedSizeAnnounced = static_cast<std::uint16_t>(std::stoul(value));
      usbFake.requestedSizeAnnounced = static_cast<std::uint32_t>(std::stoul(value));
    } else if (key == "readcut") {
      usbFake.requestedContentsCut = std::stoul(value);
    } else if (key == "readstop") {
      usbFake.requestedContentsStop = std::stoul(value);
    } else if (key == "free") {
      fake.freeRam = static_cast<std::uint32_t>(std::stoul(value));
    } else if (key == "answer") {
      const std::size_t colon = value.find(':');
      const auto type = static_cast<std::uint16_t>(std::stoi(value.substr(0, colon), nullptr, 16));
      std::vector<std::vector<std::uint8_t>> packets;
      for (std::size_t at = colon + 1; at <= value.size();) {
        std::size_t plus = value.find('+', at);
        if (plus == std::string::npos) plus = value.size();
        packets.push_back(HexBytes(value.substr(at, plus - at)));
        at = plus + 1;
      }
      usbFake.answers[type].push_back(std::move(packets));
    } else if (key == "version") {
      fake.versionReply = HexBytes(value);
    } else if (key == "endless") {
      fake.endlessList = true;
    } else if (key == "silent") {
      fake.stopAfterBytes = 0;
    } else if (key == "timeout") {
      timeout = std::stoi(value);
    } else if (key == "crash") {
      fake.crashOnVersion = true;
    } else if (key == "hold") {
      const std::size_t after = std::stoul(value);
      fake.onBytes = [this, after](std::size_t received) {
        // The calculator keeps the link busy until the host gives up: the library's
        // refresh is where the sender looks at its cancel flag.
        while (received >= after && update != nullptr && update->cancel == 0) {
          update->refresh();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      };
    } else if (key == "stuck") {
      const std::size_t after = std::stoul(value);
      fake.onBytes = [after](std::size_t received) {
        // A cable whose write never ends: only the end of the process ends this.
        if (received < after) return;
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      };
    } else if (key == "linger") {
      linger = true;
    } else if (key == "log") {
      log = value;
    }
  }

  void Stored() {
    LogStored(fake.stored, logged_);
    LogStored(usbFake.stored, usbLogged_);
  }

 private:
  template <typename Variable>
  void LogStored(const std::vector<Variable>& stored, std::size_t& logged) const {
    if (log.empty()) return;
    while (logged < stored.size()) {
      const Variable& variable = stored[logged++];
      std::ofstream(log + "." + variable.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(variable.data.data()),
                 static_cast<std::streamsize>(variable.data.size()));
      Log("stored " + variable.name);
    }
  }

  std::size_t logged_ = 0;
  std::size_t usbLogged_ = 0;
};

Shim& TheShim() {
  static Shim shim;
  return shim;
}

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// libusb's listing, with the devices the test puts on the bus: stand-ins that only this
// file reads the descriptors of.
struct FakeUsbDevice {
  std::uint16_t product;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int ticables_get_usb_devices(int** list, int* length) {
  const std::vector<int>& usb = TheShim().usb;
  *list = static_cast<int*>(std::calloc(usb.size() + 1, sizeof(int)));
  for (std::size_t i = 0; i < usb.size(); ++i) (*list)[i] = usb[i];
  if (length != nullptr) *length = static_cast<int>(usb.size());
  return 0;
}

__attribute__((visibility("default"))) CableHandle* ticables_handle_new(CableModel model,
                                                                        CablePort port) {
  static const auto real = Real<CableHandle* (*)(CableModel, CablePort)>("ticables_handle_new");
  CableHandle* handle = real(model, port);
  if (handle != nullptr && (model == CABLE_SLV || model == CABLE_USB)) {
    Shim& shim = TheShim();
    if (shim.timeout) handle->timeout = *shim.timeout;
    // The fake's silence lasts as long as the cable waits.
    const std::chrono::milliseconds silence(100 * handle->timeout);
    if (model == CABLE_SLV) {
      shim.fake.Attach(handle);
      shim.fake.silence = silence;
    } else {
      shim.usbFake.Attach(handle);
      shim.usbFake.silence = silence;
    }
  }
  return handle;
}

__attribute__((visibility("default"))) ssize_t libusb_get_device_list(libusb_context* context,
                                                                      libusb_device*** list) {
  static const auto real =
      Real<ssize_t (*)(libusb_context*, libusb_device***)>("libusb_get_device_list");
  const std::optional<std::vector<int>>& bus = TheShim().bus;
  if (!bus) return real(context, list);
  auto** devices = static_cast<libusb_device**>(std::calloc(bus->size() + 1, sizeof(void*)));
  for (std::size_t i = 0; i < bus->size(); ++i) {
    devices[i] =
        reinterpret_cast<libusb_device*>(new FakeUsbDevice{static_cast<std::uint16_t>((*bus)[i])});
  }
  *list = devices;
  return static_cast<ssize_t>(bus->size());
}

__attribute__((visibility("default"))) void libusb_free_device_list(libusb_device** list,
                                                                    int unref) {
  static const auto real = Real<void (*)(libusb_device**, int)>("libusb_free_device_list");
  if (!TheShim().bus) return real(list, unref);
  for (libusb_device** device = list; device != nullptr && *device != nullptr; ++device) {
    delete reinterpret_cast<FakeUsbDevice*>(*device);
  }
  std::free(list);
}

__attribute__((visibility("default"))) int libusb_get_device_descriptor(
    libusb_device* device, libusb_device_descriptor* descriptor) {
  static const auto real =
      Real<int (*)(libusb_device*, libusb_device_descriptor*)>("libusb_get_device_descriptor");
  // With a bus of the test's, every device listed is one of its stand-ins.
  if (!TheShim().bus) return real(device, descriptor);
  *descriptor = {};
  descriptor->idVendor = 0x0451;
  descriptor->idProduct = reinterpret_cast<FakeUsbDevice*>(device)->product;
  return 0;
}

__attribute__((visibility("default"))) int ticalcs_update_set(CalcHandle* handle,
                                                              CalcUpdate* update) {
  static const auto real = Real<int (*)(CalcHandle*, CalcUpdate*)>("ticalcs_update_set");
  TheShim().update = update;
  return real(handle, update);
}

// Variables received whole are logged as the library ends each transfer.
__attribute__((visibility("default"))) int ticalcs_calc_send_var(CalcHandle* handle, CalcMode mode,
                                                                 FileContent* content) {
  static const auto real =
      Real<int (*)(CalcHandle*, CalcMode, FileContent*)>("ticalcs_calc_send_var");
  const int result = real(handle, mode, content);
  TheShim().Stored();
  return result;
}

// A program that hangs on its way out.
__attribute__((visibility("default"), noreturn)) void _Exit(int status) {
  static const auto real = Real<void (*)(int)>("_Exit");
  while (TheShim().linger) pause();
  real(status);
  __builtin_unreachable();
}

}  // extern "C"
