package movra.test;

// Lies only in a class folder of its own, to show that an option-line class path stays on the class path.
public class Helper {}
