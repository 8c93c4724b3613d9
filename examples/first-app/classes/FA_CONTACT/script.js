  // A contact as one line: its person and city.
  get summary() { return `${this.person} (${this.city})`; }
