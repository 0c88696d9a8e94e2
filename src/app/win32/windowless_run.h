// The run when the start dialog cannot be made (no desktop to show it on, as for a program started by a service).
#pragma once

// A silent run still installs: the script's start passes, the destination from -d, the script or the current
// folder, the extraction and the actions around it; questions take their neutral answers and a licence that
// cannot be shown counts as declined. Without a silent switch nobody can confirm the installation, so the run
// is cancelled.
void RunWithoutDialog();
