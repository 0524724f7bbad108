// The download of an address to a file, on the internet layer (inet.h): the whole body saved,
// or nothing changed.
//
// Where the Windows half differs: a download whose address has credentials goes through the
// layer's own request (which sends them only to their origin) rather than urlmon, which follows
// redirects out of sight. urlmon shows a download's coded answer without its Content-Length and
// Content-Encoding lines and tells no count of the coded bytes, so a download's content-coding
// bomb is not bounded on Windows; a body in a transfer coding other than chunked fails the
// download on both. The temporary is held open without FILE_SHARE_DELETE while in use, and each
// download removes every temporary of the folder that can be removed, whatever process named it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pagewick::platform {

// Status values of DownloadAndReplaceFile (32-bit, as the callers test them); 0 means saved.
inline constexpr int32_t kDownloadSaved = 0;
inline constexpr int32_t kDownloadInvalidAddress = static_cast<int32_t>(0x800C0002);
inline constexpr int32_t kDownloadCannotConnect = static_cast<int32_t>(0x800C0004);
inline constexpr int32_t kDownloadHttpError = static_cast<int32_t>(0x800C0005);
inline constexpr int32_t kDownloadBroken = static_cast<int32_t>(0x800C0008);
inline constexpr int32_t kDownloadCannotSave = static_cast<int32_t>(0x80030103);
inline constexpr int32_t kDownloadCancelled = static_cast<int32_t>(0x80004004);  // E_ABORT

// Saves the body at an http or https address to filePath (a UTF-8 path): a GET with
// "Accept: */*" and "Accept-Encoding: gzip, deflate", the preconfigured access, the layer's
// time-outs and no deadline; it fails when fewer than lowSpeedBytes arrive in a window of
// lowSpeedWindowMs (0: no such limit). A gzip or deflate body is saved decoded; one that does
// not decode, that decodes past the bomb limit (InternetRequest::SetDecoding) or that names any
// other coding is a failed download. The body is written to a temporary file
// beside the target, which replaces the target only when the final answer has a 2xx status and
// its body arrived whole: not empty, and not shorter than a Content-Length it announced
// (however large that is, and counted as the bytes came, before decoding); a body that ends with
// the connection counts as whole. It takes the target's name only once its bytes are on the
// disk, and the folder is flushed after, so a crash or power cut soon after leaves the old file
// or the whole new one. On any failure, a cancel through the wait hook included, no
// partial file is left and an existing file at filePath is untouched.
// The temporary has no name where the file system allows it (a kill leaves nothing); where it
// must have one (".pagewick-<process>-<n>.part"), each download first removes from the target's
// folder those that are abandoned. A download holds its temporary for as long as it runs (a
// lock on Linux; on Windows it is open without FILE_SHARE_DELETE), so a sweep removes only
// those no download holds, whatever process ids a sandbox or another machine shows. Blocks until
// done; runs no events of its own, only the wait hook.
int32_t DownloadAndReplaceFile(std::string_view address, const std::string& filePath,
                               std::string_view userAgent, uint32_t lowSpeedBytes,
                               uint32_t lowSpeedWindowMs);

}  // namespace pagewick::platform
