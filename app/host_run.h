// host_run.h -- what the process entry decides around the show: the machine it boots for the
// options, and the measurements it writes when MODE13_STATS names a file.
#pragma once

#include "app/options.h"
#include "platform/model/machine.h"

// The machine for these options: the environment's settings, with machine time unpaced for a
// /REC /FAST run (no one watches or hears it as it is made) unless MODE13_CLOCK says otherwise.
MachineConfig host_config_for(const Options& options);

// After the run: writes "name value" lines (tick lock and rate, late ticks, sound underruns,
// start-up milestones) to the file MODE13_STATS names; nothing when it is unset. A file that is
// not regular, or is the recording, is refused: 1 (said on standard error) when nothing could be
// written, else 0.
int host_write_stats(const Options& options);
