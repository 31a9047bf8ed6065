#pragma once

// Hands the memory the program has freed back to the system. The allocator keeps what a
// large stanza or a long session took and gave up, so without this the program would stay
// as large as its largest moment. (GLib's own slice pools, which keep what the XML parser
// took, are given back only where the program runs with G_SLICE=always-malloc, as its
// launchers start it: GLib reads that before main.)
void GiveFreedMemoryBack();
