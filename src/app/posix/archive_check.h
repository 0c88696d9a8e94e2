// The installer checks what it is about to install before it writes anything: the password of encrypted
// headers at the first header, before any question; the whole archive (every CRC, and so the password of
// encrypted files) before the destination is made. A password typed on the terminal that is wrong is asked
// again, three times in all.
#pragma once

struct ArchiveTotals;
class Extractor;

// The totals of the module's archive; a damage met on the way is left for the run that reads it to report. False
// when the module holds no archive it can find (said once already, when the script was looked for).
bool ReadTotalsQuietly(ArchiveTotals& totals);

// With encrypted headers: a password that opens them, asked for when none was given. False (reported, exit
// code merged) when the password is wrong.
bool OpenEncryptedHeaders();
// Decodes every entry without writing. False (reported, exit code merged, "nothing was installed") when the
// installation must not begin: damaged or missing data, or a wrong password. Encrypted files skipped for want
// of a password do not stop it; the extraction skips them in the same way.
bool CheckBeforeInstalling();
// Decodes every entry of the module's archive in test mode with the run's password; the counts stay in the
// extractor.
void TestModuleArchive(Extractor& extractor);
