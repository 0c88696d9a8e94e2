// The volumes of a multi-volume archive: the name of the next one and the switch to it.
#pragma once

class ArchiveReader;
class PackedDataPipe;

// Names are 8-bit strings in buffers of this many bytes, terminator included.
constexpr int kVolumeNameCapacity = 1024;

// The last digit of the volume number in the file name of a new-style path ("2" of "dir3/setup.part12.quz");
// the start of the file name when it holds no digit. The folders on the way are never numbered.
char* VolumeNumberPosition(char* path);
// Turns the name (a kVolumeNameCapacity buffer) into the next volume's name. A name that would not fit is left
// as it is.
void DeriveNextVolume(char* name, bool oldNumbering);
// The same for a self-extractor that is the first volume: its own extension, whatever it is ("setup.run",
// "setup.exe"), gives way to ".quz"; an extension that carries the volume number ("pk.part1") is kept and
// ".quz" follows it. "pk.part1.run" and "pk.part1" both lead to "pk.part2.quz".
void DeriveVolumeAfterModule(char* name, bool oldNumbering);
// Moves the reader to the next volume: after a split entry's data onto its continuation, else onto the block
// after the new archive header. With a pipe, its part counters follow. False when the user gave up; the
// reader then stands where it was.
bool SwitchVolume(ArchiveReader& reader, PackedDataPipe* pipe, char commandLetter);
