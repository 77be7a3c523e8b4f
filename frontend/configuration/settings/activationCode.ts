/** How an employee's 8-digit sign-in code is shown and copied. */

/** Two groups of four digits separated by a space ("1234 5678"); any other text as it is. */
export function formatActivationCode(code: string): string {
  const digits = copyableActivationCode(code);
  return /^\d{8}$/.test(digits) ? `${digits.slice(0, 4)} ${digits.slice(4)}` : code;
}

/** The code with all white space removed, as it is copied. */
export function copyableActivationCode(text: string): string {
  return text.replace(/\s+/g, '');
}
