// Routines shared by the downloader's scripts.

// A byte count as a short text: 512B, 12K, 3.4M, 1.2G, 1.0T.
function ByteSizeToString(size) {
    var KB = 1024, MB = 1048576, GB = 1073741824, TB = 1099511627776;
    if (size < KB) return Math.floor(size) + "B";
    if (size < MB) return Math.floor(size / KB) + "K";
    if (size < GB) return (size / MB).toFixed(1) + "M";
    if (size < TB) return (size / GB).toFixed(1) + "G";
    return (size / TB).toFixed(1) + "T";
}

// "name: value" lines of an object's own properties, for looking at events.
function DumpObject(obj) {
    var lines = [];
    for (var key in obj) lines.push(key + ": " + obj[key]);
    return lines.join("\n");
}
