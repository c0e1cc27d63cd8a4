// host_run.h -- what the process entry decides around the show: the machine it boots for the
// command line, and the measurements it writes when MODE13_STATS names a file.
#pragma once

#include "platform/machine.h"

// The machine for this command line: the environment's settings, with machine time unpaced for a
// /REC /FAST run (no one watches or hears it as it is made) unless MODE13_CLOCK says otherwise.
MachineConfig host_config_for(int argc, char** argv);

// After the run: writes "name value" lines (tick lock and rate, late ticks, sound underruns,
// start-up milestones) to the file MODE13_STATS names; nothing when it is unset.
void host_write_stats();
