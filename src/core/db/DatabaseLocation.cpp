#include "db/DatabaseLocation.h"

#include <QRegularExpression>

DatabaseEngine EngineOf(const QString &location) {
  const QString start = location.trimmed();
  return start.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
                 start.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)
             ? DatabaseEngine::PostgreSql
             : DatabaseEngine::Sqlite;
}

QString ShownLocation(const QString &location) {
  if (!IsServerLocation(location))
    return location;
  // "scheme://user:password@host..." keeps "scheme://user@host..."; a
  // password among the parameters ("?password=...") goes too.
  static const QRegularExpression inAuthority(QStringLiteral(R"(^(\s*\w+://[^/@:?#]*):[^/@?#]*@)"));
  static const QRegularExpression inQuery(QStringLiteral(R"(([?&])password=[^&#]*&?)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString shown = location;
  shown.replace(inAuthority, QStringLiteral("\\1@"));
  shown.replace(inQuery, QStringLiteral("\\1"));
  if (shown.endsWith(u'?') || shown.endsWith(u'&'))
    shown.chop(1);
  return shown;
}
