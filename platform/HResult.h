/*
 * Codes are written as unsigned hex and stored as signed 32-bit values, so any code with the top
 * bit set is negative and counts as failure. Success codes other than zero exist (S_FALSE, the
 * VFW_S_ codes), so a caller that needs S_OK exactly must compare with it rather than use
 * SUCCEEDED. Operating-system errors become codes through HResultFromErrno.
 */
#pragma once
// Result codes of media and platform operations. Negative means failure,
// 0 or positive success. Operations return these and never throw.

#include <cstdint>

using HRESULT = std::int32_t;

// Reinterprets the bits as signed: 0x80004005 becomes a negative value and so a failure, while
// 0x00040237 stays positive.
constexpr HRESULT MakeHResult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

// Only the sign is tested: S_FALSE (1) and every VFW_S_ code pass as success just like S_OK.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// General codes.
inline constexpr HRESULT S_OK = 0;
// Counts as success under SUCCEEDED but is unequal to S_OK.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_PENDING = MakeHResult(0x8000000A);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);

// Operating-system errors wrapped as results (file not found, path not found,
// disk full, ...): facility 7 with the error number in the low word.
constexpr HRESULT HResultFromErrno(int err) {
    // Only the low 16 bits of err are kept, under the 0x8007 high word. For example, ENOENT (2)
    // gives 0x80070002, which equals E_FILE_NOT_FOUND. An err of 0 gives S_OK, not a failure.
    return err == 0 ? S_OK : MakeHResult(0x80070000u | (static_cast<std::uint32_t>(err) & 0xFFFFu));
}
// Follows the same scheme as HResultFromErrno, with error numbers 2 and 3 in the low word, so
// codes produced by HResultFromErrno compare equal to these.
inline constexpr HRESULT E_FILE_NOT_FOUND = MakeHResult(0x80070002);
inline constexpr HRESULT E_PATH_NOT_FOUND = MakeHResult(0x80070003);

// Media graph codes.
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeHResult(0x00040237);
// The VFW_S_ codes have the top bit clear, so SUCCEEDED accepts them.
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeHResult(0x0004022D);
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = MakeHResult(0x00040242);
inline constexpr HRESULT VFW_S_ESTIMATED = MakeHResult(0x00040260);
// The graph's failure codes share the high word 0x8004 with REGDB_E_CLASSNOTREG and the general E_
// codes, so only the full value tells them apart.
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200);
inline constexpr HRESULT VFW_E_INVALIDSUBTYPE = MakeHResult(0x80040201);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHResult(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeHResult(0x8004020A);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeHResult(0x8004020B);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeHResult(0x8004020F);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHResult(0x80040217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHResult(0x80040218);
inline constexpr HRESULT VFW_E_NOT_STOPPED = MakeHResult(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeHResult(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022A);
inline constexpr HRESULT VFW_E_TIMEOUT = MakeHResult(0x8004022E);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHResult(0x8004022F);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = MakeHResult(0x80040240);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MakeHResult(0x80040265);
inline constexpr HRESULT VFW_E_NO_CLOCK = MakeHResult(0x80040213);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHResult(0x80040249);
inline constexpr HRESULT VFW_E_CODEC_NOT_FOUND = MakeHResult(0x8004027F);

// A short English name of a code for logs and test failure messages.
const char* HResultName(HRESULT hr);
