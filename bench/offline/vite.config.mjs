// Builds the in-window part of the offline sealing benchmark into one script to inject.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { windowScriptConfig } from '../shared/windowScriptConfig.mjs';

export default windowScriptConfig(path.dirname(fileURLToPath(import.meta.url)), 'sealBench.entry.ts', 'n6SealBench', 'sealBench.js');
