#pragma once
// Where captures go and what they are called: the capture folder, a label,
// the local time to the minute and a counter that keeps names apart
// ("Replay_2018.03.07-14.05_01.mp4"); and the small folder helpers the
// controller and the outputs use. Failures show as an empty text or 0.
#include <cstdint>
#include <string>

#include <windows.h>

namespace Core {

// base + separator + the cleaned sub-folder name, created with its parents.
// A name that is "." or ".." once cleaned climbs out of the capture folder:
// it is refused with an empty text and nothing is created.
std::u16string MakeCaptureFolder(const std::u16string& folder, const std::u16string& name);

// A full path that no other file or folder had, reserved by creating it
// empty and exclusively, so two captures started in one minute (on any
// threads) never share a file; the writer then opens it again. Counters run
// from "_01" to "_999"; beyond them the answer is empty and logged.
std::u16string MakeOutputFileName(const std::u16string& folder, const std::u16string& label,
                                  const std::u16string& extension);
// The same at a given local time.
std::u16string MakeOutputFileNameAt(const std::u16string& folder, const std::u16string& label,
                                    const std::u16string& extension, const SYSTEMTIME& time);

// Creates every level of the path; the result of the last creation
// (non-zero for success), 0 for a path of fewer than two parts.
int32_t CreateDirectoryRecursive(const std::u16string& path);

// Empties the folder: sub-folders recursively, files unless their names
// begin with '.'. A symbolic link is removed as a link and never followed; an
// entry whose path would not fit MAX_PATH is left alone rather than reached
// through a cut path. Answers the result of the last deletion.
int32_t DeleteFolderTree(const std::u16string& folder);

// Free space available to the caller on the folder's volume in MiB; 0 on failure.
uint32_t GetFreeDiskSpaceMB(const std::u16string& folder);

// Creates a new GUID into the record and answers its registry-form text;
// empty without a record.
std::u16string GuidToString(GUID* guid);

} // namespace Core
