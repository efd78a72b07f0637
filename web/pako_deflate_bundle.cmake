# Writes OUT: pako's zlib-level deflate (its lib/zlib files, CommonJS, under PAKO_LIB) as one
# script for the page's worker, defining pakoZlib: what require('pako/lib/zlib/deflate.js') gives,
# with ZStream. pako's bundles hand out only its Deflate class, which cannot reset a stream.
set(modules deflate trees adler32 crc32 messages constants zstream)
set(text "'use strict';\n// pako's lib/zlib (MIT and zlib licences, as in pako's LICENSE), wrapped by the build.\n")
string(APPEND text "var pakoZlib = (() => {\n  const sources = {\n")
foreach(module IN LISTS modules)
  file(READ "${PAKO_LIB}/${module}.js" source)
  string(APPEND text "    './${module}': (module, exports, require) => {\n${source}\n    },\n")
endforeach()
string(APPEND text [=[
  };
  const made = {};
  const require = (name) => {
    const key = name.replace(/\.js$/, '');
    if (!made[key]) {
      made[key] = { exports: {} };
      sources[key](made[key], made[key].exports, require);
    }
    return made[key].exports;
  };
  return Object.assign({}, require('./deflate'), { ZStream: require('./zstream') });
})();
]=])
file(WRITE "${OUT}" "${text}")
