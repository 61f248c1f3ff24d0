#pragma once
// How many days the signing certificate has left, and what the program says
// about it from 30 days before its end: at start-up once a day, and in the
// main window's status bar.

#include <chrono>
#include <optional>
#include <string>

namespace kordon::ui {

// From this many days before its end the program speaks of the certificate's end.
inline constexpr int kExpiryWarningDays = 30;

// The days from `today` to the certificate's last day (its end in local
// time): 0 on the last day itself, negative once it has ended.
int certificateDaysLeft(std::chrono::sys_seconds notAfter, std::chrono::year_month_day today);

// "До окончания срока действия сертификата подписи осталось 30 дней (по
// 02.02.2027)." and its forms for 1 day, the last day and an ended
// certificate; nullopt while more than kExpiryWarningDays days remain.
std::optional<std::string> certificateExpiryWarning(std::chrono::sys_seconds notAfter,
                                                    std::chrono::year_month_day today);

// "1 день", "2 дня", "5 дней", "21 день".
std::string daysText(int days);

}  // namespace kordon::ui
