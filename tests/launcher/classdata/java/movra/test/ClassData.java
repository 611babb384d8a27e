package movra.test;

import java.lang.management.ManagementFactory;

// The program of the class-data tests: prints one fixed line, so that any note of the VM on its output shows.
// "options" prints the VM's options one a line instead; "exit" ends through System.exit(3), which never returns
// to the launcher.
public class ClassData {
    public static void main(String[] args) {
        if (args.length > 0 && args[0].equals("options")) {
            for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
                System.out.println(option);
            }
            return;
        }
        System.out.println("ClassData ran");
        if (args.length > 0 && args[0].equals("exit")) {
            System.exit(3);
        }
    }
}
