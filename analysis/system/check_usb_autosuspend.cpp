// USB autosuspend of a USB sound device (a headset): the system may stop a
// USB device that looks idle, and it has to wake before sound can move.
#include "analysis/system/system_checks.h"

namespace {

// The sysfs folder is kept because the power settings are read below it. The product may be empty,
// and the caller then shows the sound card's id.
struct UsbDevice {
  std::string path;  // /sys/bus/usb/devices/1-2
  std::string product;
};

// The USB device at "001/004" (bus/device, from /proc/asound/cardN/usbbus).
std::optional<UsbDevice> FindUsbDevice(const SystemFiles& files, const std::string& busDev) {
  // Both halves are compared as numbers, because the padding differs: "001/004" becomes 1 and 4,
  // which match a busnum of "1" and a devnum of "4".
  const auto slash = busDev.find('/');
  if (slash == std::string::npos) return std::nullopt;
  long long bus = 0, dev = 0;
  if (!ParseNumber(busDev.substr(0, slash), &bus) || !ParseNumber(busDev.substr(slash + 1), &dev))
    return std::nullopt;
  const std::string root = "/sys/bus/usb/devices";
  for (const std::string& name : files.List(root)) {
    const std::string dir = root + "/" + name;
    long long b = -1, d = -1;
    // Interface entries such as 1-2:1.0 have no busnum or devnum of their own and are passed over
    // here.
    if (!ParseNumber(files.Read(dir + "/busnum").Line(), &b) ||
        !ParseNumber(files.Read(dir + "/devnum").Line(), &d))
      continue;
    // Device numbers repeat from bus to bus, so both must match.
    if (b == bus && d == dev) return UsbDevice{dir, files.Read(dir + "/product").Line()};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SystemFinding> CheckUsbAutosuspend(const SystemFiles& files, const RunFacts&) {
  SystemFinding f;
  f.title = "USB サウンド機器の省電力";
  std::vector<std::string> suspending, devices;
  bool any = false, unknown = false;
  for (const std::string& card : files.List("/proc/asound")) {
    if (card.rfind("card", 0) != 0) continue;
    const SystemFile usbbus = files.Read("/proc/asound/" + card + "/usbbus");
    // Only a missing file rules the card out. One that exists but can't be read still counts as
    // USB, and ends up as unknown below.
    if (usbbus.status == SystemFile::Status::kMissing) continue;  // not a USB card
    any = true;
    const std::string id = files.Read("/proc/asound/" + card + "/id").Line();
    const std::optional<UsbDevice> usb =
        usbbus.Found() ? FindUsbDevice(files, usbbus.Line()) : std::nullopt;
    if (!usb) {
      unknown = true;
      f.evidence.push_back(usbbus.Evidence());
      continue;
    }
    const SystemFile control = files.Read(usb->path + "/power/control");
    f.evidence.push_back(control.Evidence());
    if (!control.Found()) {
      unknown = true;
      continue;
    }
    const std::string name = usb->product.empty() ? id : usb->product;
    devices.push_back(name);
    // "auto" lets the kernel suspend the device when idle; "on" keeps it powered.
    if (control.Line() == "auto") {
      suspending.push_back("「" + name + "」");
      const SystemFile delay = files.Read(usb->path + "/power/autosuspend_delay_ms");
      if (delay.Found()) f.evidence.push_back(delay.Evidence());
      // The advice names one control file, that of the first suspending device found; later ones
      // appear in the text and the evidence.
      if (f.advice.empty()) {
        f.advice = "echo on | sudo tee " + control.path +
                   " で止められます。TLP を使っているときは、設定の "
                   "USB_EXCLUDE_AUDIO=1 を確かめてください。";
      }
    }
  }
  if (!any) return std::nullopt;
  // A device known to suspend outranks one that couldn't be checked, and that outranks the good
  // result. One "auto" and one unreadable card therefore give a note, not unknown.
  if (!suspending.empty()) {
    std::string names;
    for (const std::string& n : suspending) names += (names.empty() ? "" : "、") + n;
    f.level = FindingLevel::kNote;
    f.text = "USB のサウンド機器" + names +
             "は、使われていないと省電力で止まる設定 (autosuspend) です。"
             "止まったあと音を出し始めるときに、音が遅れたり途切れたりすることがあります。";
  } else if (unknown) {
    f.level = FindingLevel::kUnknown;
    f.text = "USB のサウンド機器の省電力の設定を確かめられませんでした。";
  } else {
    f.level = FindingLevel::kGood;
    f.text = "USB のサウンド機器は省電力で止まらない設定です。";
  }
  return f;
}
