// The decoder's side of the stream's VR-mode tag.
#pragma once

// Another VR mode than the running one is stored in the profile and restarts the pipeline.
void VrModeSwitch(int wanted);
