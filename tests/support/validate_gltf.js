// Validates one glTF or GLB file offline with the pinned Khronos validator.
// Usage: node validate_gltf.js <node_modules folder> <file>
// Prints "errors=<n> warnings=<n>", then one line per error.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.join(process.argv[2], 'gltf-validator'));
const file = process.argv[3];
const folder = path.dirname(file);
const readResource = (uri) =>
  new Promise((resolve, reject) =>
    fs.readFile(path.join(folder, decodeURIComponent(uri)), (error, data) =>
      error ? reject(error.toString()) : resolve(new Uint8Array(data))));
validator
  .validateBytes(new Uint8Array(fs.readFileSync(file)),
                 {uri: path.basename(file), externalResourceFunction: readResource, maxIssues: 0})
  .then((report) => {
    console.log(`errors=${report.issues.numErrors} warnings=${report.issues.numWarnings}`);
    for (const m of report.issues.messages)
      if (m.severity === 0) console.log(`${m.code} ${m.pointer || ''} ${m.message}`);
  })
  .catch((error) => {
    console.log(`errors=-1 ${error}`);
    process.exitCode = 1;
  });
