#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// The longest file name, in bytes, given to a sample: what every common file
// system takes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name, in UTF-8, of the WAVE file of sample `number` of a container whose
// highest sample number is `highest`: "NN - Name.wav", NN zero-padded to the
// digits of `highest` and at least 2, " - Name" only when the name has text.
// `name` is the tracker's text in code page 437. Characters that Windows or
// Linux refuses in a file name and control characters become '_', trailing
// dots and blanks go, a device name that Windows reserves gets a '_', and the
// result stays within kMaxFileNameBytes. Distinct numbers always give distinct
// names. So that an SFZ file can name the file as it is (SFZ has no quoting),
// '=' and '$' become '_' too, and so does a '#' after a blank that starts
// "#define" or "#include".
std::string SampleFileName(std::uint32_t number, std::uint32_t highest,
                           std::span<const std::uint8_t> name, std::string_view extension = ".wav");

// The name of the folder that takes a container's samples: the container's
// file name without its last extension and without trailing dots and blanks,
// or with ".samples" appended when that leaves nothing (no extension, or a
// name such as "...it"), so that the folder never takes the container's own
// name and is never "." or "..". An Amiga module named "mod.NAME" (one dot,
// any case) gives "NAME".
std::filesystem::path ContainerFolderName(const std::filesystem::path& container);
