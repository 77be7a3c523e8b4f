import { describe, expect, it } from 'vitest';
import { applyTerminology, terminologyOfConfiguration } from './terminology';

describe('applyTerminology in English', () => {
  it.each([
    ['Parties', { party: 'Patient' }, 'Patients'],
    ['Add party', { party: 'Patient' }, 'Add patient'],
    ['Party', { party: 'Patient' }, 'Patient'],
    ['All parties and their debts', { party: 'Patient' }, 'All patients and their debts'],
    ['Parties', { party: 'Clients' }, 'Clients'],
    ['Party', { party: 'Clients' }, 'Clients'],
    ['Sales', { sale: 'Invoice' }, 'Invoices'],
    ['New sale', { sale: 'Invoice' }, 'New invoice'],
    ['Wholesale prices', { sale: 'Invoice' }, 'Wholesale prices'],
    ['Partyline', { party: 'Patient' }, 'Partyline'],
    ['PARTY', { party: 'Patient' }, 'PATIENT'],
    ['Products and Purchases', { product: 'Item', purchase: 'Order' }, 'Items and Orders'],
    ['Party', { party: 'Party Member' }, 'Party Member'],
    ['Parties', { party: 'Party Member' }, 'Party Members'],
    ['Expenses', { expense: 'Expense' }, 'Expenses'],
    ['Expenses', {}, 'Expenses'],
    ['Expenses', undefined, 'Expenses'],
  ])('%s with %j', (text, terminology, expected) => {
    expect(applyTerminology(text, 'en', terminology)).toBe(expected);
  });
});

describe('applyTerminology in Arabic', () => {
  it.each([
    ['إضافة طرف', { party: 'مريض' }, 'إضافة مريض'],
    ['فاتورة بيع', { sale: 'فاتورة' }, 'فاتورة فاتورة'],
    ['منتج جديد', { product: 'مادة' }, 'مادة جديد'],
    ['إضافة طرف', { party: 'طرف' }, 'إضافة طرف'],
  ])('%s with %j', (text, terminology, expected) => {
    expect(applyTerminology(text, 'ar', terminology)).toBe(expected);
  });
});

describe('terminologyOfConfiguration', () => {
  const configuration = {
    'terminology.en': { party: 'Patient', sale: '', product: 'x'.repeat(65), expense: 7 },
    'terminology.ar': { party: 'مريض' },
  };

  it.each([
    ['ltr', { party: 'Patient' }],
    ['rtl', { party: 'مريض' }],
  ] as const)('reads the words of the %s direction and drops invalid ones', (direction, expected) => {
    expect(terminologyOfConfiguration(configuration, direction)).toEqual(expected);
  });
});
