#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The fixed catalogue of language-model providers and models, and the rules
// that bring a stored or typed provider or model back into it.
namespace LanguageModelCatalog {

inline constexpr char kDefaultProvider[] = "openai";
inline constexpr char kFallbackModel[] = "gpt-6-astra";

QStringList providers();
// Trimmed and lower-cased; anything but a known provider is "openai".
QString normalizeProvider(const QString &provider);
// As normalizeProvider; a provider without image models becomes "openai".
QString normalizeImageProvider(const QString &provider);
// The models of the provider after the provider rule.
QStringList textModels(const QString &provider);
QStringList imageModels(const QString &provider);
// The public interface address of the provider after the provider rule.
QString defaultBaseUrl(const QString &provider);
// The trimmed candidate when listed (exact case), else "gpt-6-astra" when
// listed, else the first listed model, else empty.
QString chooseModel(const QString &candidate, const QStringList &models);

} // namespace LanguageModelCatalog
