#pragma once
// What the update check knows without a window: the server's address, the
// descriptor of the newest builds, the running build, and whether a
// downloaded setup may be opened.

#include <QByteArray>
#include <QString>

#include <functional>

namespace zevlo {

// The program's product version is 1.0.0.<build>.
inline constexpr int kFlickportBuild = 32;

// The descriptor's build for a language.
struct UpdateBuild {
    QString setupUrl;
    QString date;
    QString sha256; // lower-case hex, empty when the descriptor names none
    int number = -1;
};

// The update server's base address (General\UpdateServer), with
// "http://" before a bare host name; empty: no check is made.
QString UpdateServerBase();

// Reads the descriptor: the last "build" whose "language" equals language
// (ignoring case) fills build. A build without a readable "number" counts
// as -1, never newer. False when the text has no root element.
bool ReadUpdateDescriptor(const QByteArray& xml, const QString& language, UpdateBuild& build);

// A setup fetched from setupUrl may be opened: over https when a given
// checksum matches (or none is given); over http only with a checksum that
// matches. fileSha256 is the downloaded file's, in hex.
bool SetupMayBeOpened(const QString& setupUrl, const QString& expectedSha256,
                      const QString& fileSha256);

// The file name extension of the setup on the server ("exe", "run"), kept
// for the downloaded file; empty when it has none or an unusual one.
QString SetupExtension(const QString& setupUrl);

// Opens the downloaded setup with the desktop (the shell's "open"); tests
// replace it and never start anything.
std::function<bool(const QString& path)>& SetupOpener();

} // namespace zevlo
