// Figures, not checks: the busy show's frame rates at four sizes, with the
// frame-time controller choosing the pixels (see support.mjs).
import { after, before, describe } from 'node:test';
import { busyShowFigures, startSite, stopSite } from './support.mjs';

before(startSite);
after(stopSite);

describe("the busy show's frame rates", () => busyShowFigures(1));
