// Builds the in-window part of the doctor record benchmark into one script to inject.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { windowScriptConfig } from '../shared/windowScriptConfig.mjs';

export default windowScriptConfig(path.dirname(fileURLToPath(import.meta.url)), 'doctorRecordBench.entry.ts', 'n6DoctorBench', 'doctorRecordBench.js');
