#pragma once
// The windows the print layer asks for, installed at start-up: the "Report Setup"
// dialog, the report preview and status windows, and "Select Merge Field".
namespace qx::app {

void InstallPrintWindows();

}  // namespace qx::app
