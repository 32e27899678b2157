#pragma once
// Every window the lower layers ask for through a hook, installed once at start-up.
#include <string>
#include <vector>

namespace qx::app {

// Installs the hooks and names them, in the order installed: the report set-up
// dialog, preview and status windows, "Select Merge Field", the stored report's page
// properties, and the wait window of the estimate totaller.
std::vector<std::string> InstallWindowHooks();

}  // namespace qx::app
