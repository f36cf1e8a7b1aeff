.pragma library

// Local paths and file addresses of the platform file dialogs. An address is
// read as a local file: its escapes are decoded ("%20" is a blank), so the
// path names the file the user chose. Texts that are not file addresses stay
// as they are. "windows" is the platform name the interface engine reports.

const kFileScheme = "file://"

function asText(value) {
    return value === undefined || value === null ? "" : String(value)
}

// Decodes every well-formed run of escapes; a stray "%" stays a "%".
function decodeEscapes(text) {
    return text.replace(/(?:%[0-9A-Fa-f]{2})+/g, function(run) {
        try {
            return decodeURIComponent(run)
        } catch (error) {
            return run
        }
    })
}

// Escapes what would end or change a path inside an address: blanks and
// other characters outside an address, "%", "#" and "?".
function encodePath(path) {
    try {
        return encodeURI(path).replace(/#/g, "%23").replace(/\?/g, "%3F")
    } catch (error) {
        return path
    }
}

function toLocalPath(text, platformName) {
    const value = asText(text)
    if (!value.startsWith(kFileScheme))
        return value
    let path = decodeEscapes(value.substring(kFileScheme.length))
    if (platformName === "windows" && path.startsWith("/"))
        path = path.substring(1)
    return path
}

function toFileUrl(path, platformName) {
    const value = asText(path)
    if (value === "")
        return ""
    if (value.startsWith(kFileScheme))
        return value
    let normalized = value.replace(/\\/g, "/")
    if (platformName === "windows" && !normalized.startsWith("/"))
        normalized = "/" + normalized
    return kFileScheme + encodePath(normalized)
}
