import { describe, expect, it } from 'vitest';
import { clinicDateTime, offlineTimeline, PatientTimelineSchema } from './timelineRecords';

const PATIENT = 'p1';

describe('the offline timeline', () => {
  it('dates a treatment in the clinic’s zone, not by slicing its instant', () => {
    // 22:30 UTC on 31 March is already 1 April, 01:30 in Jerusalem (UTC+3 in summer time).
    const timeline = offlineTimeline(PATIENT, { appointments: [], treatments: [{ id: 't1', partyId: PATIENT, createdAt: '2026-03-31T22:30:00.000Z', priceMinor: 15000, currency: 'USD' }] }, 'Asia/Jerusalem');
    expect(timeline.items).toEqual([
      { kind: 'treatment', id: 't1', visitId: null, clinicDate: '2026-04-01', timeLocal: '01:30', treatmentNameEn: 'Treatment', treatmentNameAr: 'علاج', treatmentPriceMinor: 15000, currency: 'USD' },
    ]);
  });

  it('holds the patient’s appointments with valid dates and times and its treatments, newest first, and no visits', () => {
    const timeline = offlineTimeline(
      PATIENT,
      {
        appointments: [
          { id: 'a1', patientPartyId: PATIENT, clinicDate: '2026-05-02', startTimeLocal: '09:00', endTimeLocal: '09:30', status: 'scheduled' },
          { id: 'a2', patientPartyId: PATIENT, clinicDate: '2026-13-02', startTimeLocal: '09:00' },
          { id: 'a3', patientPartyId: PATIENT, clinicDate: '2026-05-03', startTimeLocal: '25:00' },
          { id: 'a4', patientPartyId: 'other', clinicDate: '2026-05-04', startTimeLocal: '10:00' },
        ],
        treatments: [{ id: 't1', patientPartyId: PATIENT, createdAt: '2026-05-02T10:00:00Z' }],
      },
      'UTC',
    );
    expect(timeline.items.map((item) => item.id)).toEqual(['t1', 'a1']);
    expect(timeline.timeZone).toBe('UTC');
  });

  it('refuses an unknown zone rather than guessing a date', () => {
    expect(clinicDateTime('2026-05-02T10:00:00Z', 'Mars/Olympus')).toBeNull();
  });

  it('reads the service’s answer, a treatment without a currency left for the clinic’s', () => {
    const parsed = PatientTimelineSchema.parse({ items: [{ kind: 'treatment', id: 't', clinicDate: '2026-01-01', timeLocal: '10:00', treatmentNameEn: 'Filling', treatmentNameAr: 'حشوة', treatmentPriceMinor: 100 }], timeZone: 'Asia/Amman' });
    expect(parsed.items[0]).toMatchObject({ currency: null, visitId: null });
  });
});
