#pragma once
// Every window the lower layers ask for through a hook, installed once at start-up.
namespace qx::app {

// Installs the hooks: the report set-up dialog, preview and status windows, "Select
// Merge Field", the stored report's page properties, the wait window of the estimate
// totaller, "Edit Field Data" and the claim loader's progress window.
void InstallWindowHooks();

}  // namespace qx::app
