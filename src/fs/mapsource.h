// The conversion map as the file layer finds it: KVXCONV, or "convmap.cp"
// in the install directory, through the support-file locator. Start-up
// installs it into the conversion engine, which sits below this layer.
#pragma once

namespace kvx {

void fsInstallMapSource();

}  // namespace kvx
