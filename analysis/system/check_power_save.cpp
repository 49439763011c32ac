// Power saving of the HD Audio codec (snd_hda_intel power_save): a codec
// that powers down after some idle seconds must power up again when sound
// starts, late and often with a click.
#include "analysis/system/system_checks.h"

std::optional<SystemFinding> CheckPowerSave(const SystemFiles& files, const RunFacts&) {
  const SystemFile seconds = files.Read("/sys/module/snd_hda_intel/parameters/power_save");
  if (seconds.status == SystemFile::Status::kMissing) return std::nullopt;  // no HD Audio
  SystemFinding f;
  f.title = "サウンドデバイスの省電力";
  f.evidence.push_back(seconds.Evidence());
  if (!seconds.Found()) {
    f.level = FindingLevel::kUnknown;
    f.text = "HD Audio の省電力の設定を読めませんでした。";
    return f;
  }
  long long value = 0;
  if (!ParseNumber(seconds.Line(), &value)) {
    f.level = FindingLevel::kUnknown;
    f.text = "HD Audio の省電力の設定を読み取れませんでした。";
    return f;
  }
  const SystemFile controller =
      files.Read("/sys/module/snd_hda_intel/parameters/power_save_controller");
  if (controller.Found()) f.evidence.push_back(controller.Evidence());
  if (value <= 0) {
    f.level = FindingLevel::kGood;
    f.text = "HD Audio のサウンドデバイスは省電力で止まりません。";
    return f;
  }
  f.level = FindingLevel::kNote;
  f.text = "HD Audio のサウンドデバイスは、" + std::to_string(value) +
           " 秒使われないと電源が切れます。音を出し始めるときや通話の始めに、"
           "音が遅れたり「プツッ」という音が出たりすることがあります。";
  f.advice =
      "echo 0 | sudo tee /sys/module/snd_hda_intel/parameters/power_save で止められます。"
      "再起動後も続けるには、/etc/modprobe.d/ のファイルに「options snd_hda_intel "
      "power_save=0」と書いてください (TLP などの省電力ツールを使っているときは、その設定も)。";
  return f;
}
