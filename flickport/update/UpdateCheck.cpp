/*
 * Offers the window-free parts of the update check. It reads the server address from the user
 * settings and parses the XML descriptor with tinyxml2. It decides whether a downloaded setup may
 * be opened and takes the setup's extension from its URL. The only state is the replaceable
 * opener, kept in a function-local static.
 */
#include "UpdateCheck.h"

#include "flickport/shell/DesktopActions.h"
#include "platform/SettingsStore.h"

#include <QUrl>

#include <tinyxml2.h>

namespace zevlo {

QString UpdateServerBase() {
    const RegKey general(Hive::CurrentUser,
                         QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\General"));
    QString base = general.readString(QStringLiteral("UpdateServer")).trimmed();
    // An empty or blank setting gives an empty base, which callers treat as "no check".
    if (base.isEmpty())
        return {};
    if (!base.contains(QStringLiteral("://")))
        base.prepend(QStringLiteral("http://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

bool ReadUpdateDescriptor(const QByteArray& xml, const QString& language, UpdateBuild& build) {
    tinyxml2::XMLDocument doc;
    doc.Parse(xml.constData(), static_cast<std::size_t>(xml.size()));
    const tinyxml2::XMLElement* root = doc.RootElement();
    // A descriptor with a root but no matching build still answers true and leaves build as it
    // was.
    if (doc.Error() || !root)
        return false;
    // Each matching build overwrites the fields, so the last one in document order decides.
    for (const tinyxml2::XMLElement* b = root->FirstChildElement("build"); b;
         b = b->NextSiblingElement("build")) {
        const char* lang = b->Attribute("language");
        if (!lang || QString::fromUtf8(lang).compare(language, Qt::CaseInsensitive) != 0)
            continue;
        if (const tinyxml2::XMLElement* url = b->FirstChildElement("setupurl"))
            build.setupUrl = QString::fromUtf8(url->GetText() ? url->GetText() : "").trimmed();
        bool ok = false;
        // " 32 " reads as 32, while a missing or non-numeric attribute gives -1.
        const int number = QByteArray(b->Attribute("number") ? b->Attribute("number") : "")
                               .trimmed()
                               .toInt(&ok, 10);
        build.number = ok ? number : -1;
        const char* date = b->Attribute("date");
        build.date = date ? QString::fromUtf8(date) : QString();
        const char* sum = b->Attribute("sha256");
        build.sha256 = sum ? QString::fromLatin1(sum).trimmed().toLower() : QString();
    }
    return true;
}

bool SetupMayBeOpened(const QString& setupUrl, const QString& expectedSha256,
                      const QString& fileSha256) {
    const QString scheme = QUrl(setupUrl).scheme().toLower();
    // An empty expected checksum never counts as a match.
    const bool matches =
        !expectedSha256.isEmpty() && expectedSha256.compare(fileSha256, Qt::CaseInsensitive) == 0;
    // Outcomes: https without a checksum gives true, https with a matching one gives true and with
    // a different one false; http only with a matching checksum; any other scheme, including an
    // empty one, gives false.
    if (scheme == QLatin1String("https"))
        return expectedSha256.isEmpty() || matches;
    if (scheme == QLatin1String("http"))
        return matches;
    return false;
}

QString SetupExtension(const QString& setupUrl) {
    const QString name = QUrl(setupUrl).fileName();
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or a name that only starts with a dot such as ".exe", gives no extension.
    if (dot <= 0)
        return {};
    const QString ext = name.mid(dot + 1);
    // Only 1 to 10 ASCII letters or digits pass: "setup.tar.gz" gives "gz", while "setup.ex_e"
    // gives empty.
    if (ext.isEmpty() || ext.size() > 10)
        return {};
    for (const QChar c : ext)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return {};
    return ext;
}

std::function<bool(const QString& path)>& SetupOpener() {
    // The static keeps a replacement for the rest of the program.
    static std::function<bool(const QString&)> opener = [](const QString& path) {
        return OpenForUser(nullptr, path);
    };
    return opener;
}

} // namespace zevlo
