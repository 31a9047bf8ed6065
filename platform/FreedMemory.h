#pragma once

// Hands the memory the program has freed back to the system. The allocator keeps what a
// large stanza or a long session took and gave up, so without this the program would stay
// as large as its largest moment.
void GiveFreedMemoryBack();
