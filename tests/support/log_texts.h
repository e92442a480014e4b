// The error log header of ORBTAB, VALTAB, FLAGDUMP and ORBSIFT, byte for
// byte as a log file starts, for the end-to-end tests of those programs.
#ifndef TESTS_SUPPORT_LOG_TEXTS_H_
#define TESTS_SUPPORT_LOG_TEXTS_H_

namespace test_support {

inline constexpr char kCommonLogHeader[] =
    "Telemetry File Processing Error Log\r\n\r\n\r\n"
    "                 <<****** ERRORS ******>>\r\n"
    "File Name        Corrupt   Frame     Call\r\n"
    "                   Data    Length    Sign\r\n\r\n";

}  // namespace test_support

#endif  // TESTS_SUPPORT_LOG_TEXTS_H_
