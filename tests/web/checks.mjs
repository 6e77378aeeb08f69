// The tally every browser test keeps: one line per check, a failed step
// counted with its reason, and a closing line and exit status.
export class Checks {
  constructor(name) {
    this.name = name;
    this.passes = 0;
    this.failures = 0;
    this.startedAt = Date.now();
    this.check = this.check.bind(this);
  }

  check(ok, what) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (ok) this.passes++;
    else this.failures++;
  }

  // A step that threw: the checks after it in that part never ran.
  fail(error, withStack = true) {
    this.failures++;
    console.log(`FAIL ${withStack && error.stack ? error.stack : error.message ?? error}`);
  }

  finish() {
    const seconds = ((Date.now() - this.startedAt) / 1000).toFixed(0);
    console.log(`${this.name}: ${this.passes} passed, ${this.failures} failed (${seconds} s)`);
    process.exit(this.failures ? 1 : 0);
  }
}
