// Builds the in-window part of the replica bootstrap benchmark into one script to inject.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { windowScriptConfig } from '../shared/windowScriptConfig.mjs';

export default windowScriptConfig(path.dirname(fileURLToPath(import.meta.url)), 'bootstrapBench.entry.ts', 'n6BootstrapBench', 'bootstrapBench.js');
